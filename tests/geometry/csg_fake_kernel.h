// A fake solid-modelling kernel for tests: a body is its tree of half-spaces (a leaf is the intersection
// of its definitions) and booleans, and answers point membership. A chosen boolean can be refused, and
// every body made is counted so that tests can check nothing leaks.
#pragma once

#include <memory>
#include <vector>

#include "geometry/csg_kernel.h"
#include "geometry/solid_definition.h"

namespace drafter {
namespace csg_fake_kernel {

struct FakeBody {
    static int& Live() {
        static int live = 0;
        return live;
    }
    FakeBody() { ++Live(); }
    ~FakeBody() { --Live(); }
    FakeBody(const FakeBody&) = delete;
    FakeBody& operator=(const FakeBody&) = delete;

    int op = -1;  // -1 a leaf, else a kCsgOp code
    std::vector<SolidDefinition> faces;
    std::unique_ptr<FakeBody> left;
    std::unique_ptr<FakeBody> right;

    bool Contains(const Point3& p) const {
        if (op < 0) {
            for (const SolidDefinition& d : faces) {
                if (!SolidDefinitionContains(&d, p)) return false;
            }
            return true;
        }
        const bool l = left->Contains(p), r = right->Contains(p);
        if (op == kCsgOpUnion) return l || r;
        if (op == kCsgOpIntersect) return l && r;
        return l && !r;
    }
    int Leaves() const { return op < 0 ? 1 : left->Leaves() + right->Leaves(); }
};

inline FakeBody* AsFake(KernelBody* body) {
    return reinterpret_cast<FakeBody*>(body);
}
inline KernelBody* AsKernel(FakeBody* body) {
    return reinterpret_cast<KernelBody*>(body);
}

class FakeKernel : public CsgKernel {
public:
    // The boolean call (1-based) to refuse, and with what code; 0: none.
    int refuseBoolean = 0;
    int refuseCode = kModelFailed;
    int booleanCalls = 0;
    bool wireValid = true;
    std::vector<KernelBody*> registered;
    std::vector<double> scales;

    double Resolution() override { return 1e-8; }
    void SetDefinitionScale(double size) override { scales.push_back(size); }
    int FaceBody(const Vector3& a, const Vector3& b, const Point3& origin, double s1, double s2, int flag,
                 int kind) override {
        if (!pending_) pending_ = std::make_unique<FakeBody>();
        SolidDefinition d;
        SolidDefinitionInit(&d, a, b, origin, s1, s2, flag, kind);
        pending_->faces.push_back(d);
        return kModelOk;
    }
    KernelBody* TakePendingBody() override { return AsKernel(pending_.release()); }
    int Boolean(int op, KernelBody** right, KernelBody** left, int) override {
        ++booleanCalls;
        if (booleanCalls == refuseBoolean) return refuseCode;
        auto node = std::make_unique<FakeBody>();
        node->op = op;
        node->left.reset(AsFake(*left));
        node->right.reset(AsFake(*right));
        *left = AsKernel(node.release());
        *right = nullptr;
        return kModelOk;
    }
    int DeleteBody(KernelBody* body) override {
        delete AsFake(body);
        return kModelOk;
    }
    int TransformBody(KernelBody* body, const Matrix44& m) override {
        for (SolidDefinition& d : AsFake(body)->faces) SolidDefinitionTransform(&d, m);
        return kModelOk;
    }
    int WireFromPoints(int, const Point3*, const Matrix44&, KernelBody** out) override {
        *out = AsKernel(new FakeBody());
        return kModelOk;
    }
    int ArcBody(const Point3&, const Vector3&, double, double, double, KernelBody** out) override {
        *out = AsKernel(new FakeBody());
        return kModelOk;
    }
    int CheckBody(KernelBody*) override { return wireValid ? kModelOk : kModelFailed; }
    void RegisterBody(KernelBody* body) override { registered.push_back(body); }

    ~FakeKernel() override {
        for (KernelBody* body : registered) delete AsFake(body);
    }

private:
    std::unique_ptr<FakeBody> pending_;
};

// Installs a fake kernel for the life of the object.
class ScopedFakeKernel {
public:
    ScopedFakeKernel() : old_(CsgKernelInstall(&kernel)) {}
    ~ScopedFakeKernel() { CsgKernelInstall(old_); }
    ScopedFakeKernel(const ScopedFakeKernel&) = delete;
    ScopedFakeKernel& operator=(const ScopedFakeKernel&) = delete;
    FakeKernel kernel;

private:
    CsgKernel* old_;
};

}  // namespace csg_fake_kernel
}  // namespace drafter
