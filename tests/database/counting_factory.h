// A test factory for the public wrapper classes: counts the read and write accessor calls and the classes
// asked for, and makes each implementation through the test's own Make.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "database/core/api_object.h"

namespace drafter {

class CountingFactory : public ApiFactoryInterface {
public:
    DbObjectImpl* ImplOfForWrite(const ApiObject* object) override {
        ++writes;
        return ApiFactoryInterface::ImplOfForWrite(object);
    }
    DbObjectImpl* ImplOfForRead(const ApiObject* object) override {
        ++reads;
        return ApiFactoryInterface::ImplOfForRead(object);
    }
    DbObjectImpl* Create(ApiClass cls, ApiObject* object) override {
        ++creates;
        created.push_back(cls);
        return Make(cls, object);
    }
    DatabaseImplInterface* CreateDatabase(ApiDatabase*) override { return nullptr; }

    // The implementation of the class for the object; null for a class the test does not make.
    virtual DbObjectImpl* Make(ApiClass cls, ApiObject* object) = 0;

    int reads = 0;
    int writes = 0;
    int creates = 0;
    std::vector<ApiClass> created;
};

// The text a recording implementation logs for a call: "op(a,b,...)".
inline std::string CallText(const char* op, std::initializer_list<std::string> args) {
    std::string text = op;
    text += '(';
    bool first = true;
    for (const std::string& a : args) {
        if (!first) text += ',';
        text += a;
        first = false;
    }
    text += ')';
    return text;
}

}  // namespace drafter
