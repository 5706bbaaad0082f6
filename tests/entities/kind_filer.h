// The byte filer of a chosen kind that the entity tests share: the kind decides what a filing writes.
#pragma once

#include "database/filing/filer.h"
#include "tests/database/bytes_filer.h"

namespace drafter {
namespace entity_test_filers {

// A byte filer that answers the kind it was made with.
class KindFiler : public BytesFiler {
public:
    explicit KindFiler(FilerKind kind) : kind_(kind) {}
    FilerKind Kind() const override { return kind_; }

private:
    FilerKind kind_;
};

}  // namespace entity_test_filers
}  // namespace drafter
