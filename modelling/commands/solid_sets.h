// The solid set commands' kernel work: the common volume of two solids.
//
//   KernelBody* common = nullptr;
//   if (KernelPairOperation(other, mine, &common) == 0 && common) ...   // the caller owns common
//
// Both bodies are copied first, so the solids keep theirs whatever the kernel does.
#pragma once

#include "modelling/kernel/kernel.h"

namespace drafter {

// The intersection of copies of first and second into *out (null when they share nothing). 0, or 150
// with *out null when a copy or the boolean fails.
int KernelPairOperation(KernelBody* first, KernelBody* second, KernelBody** out);

}  // namespace drafter
