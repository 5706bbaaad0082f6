// The builtin functions of the list language.
#include "programming/interp/builtins.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

#include "foundation/char_class.h"
#include "programming/interp/app_hosting.h"
#include "programming/interp/eval.h"
#include "programming/interp/fixed_names.h"
#include "programming/interp/print.h"
#include "programming/interp/reader.h"

namespace drafter::interp {
namespace {

// Carries out the list language's builtin functions. A routine receives its unevaluated argument
// list and takes arguments off the front, so forms such as if and while can choose what gets
// evaluated and how often, while ordinary functions evaluate as they go. A null cell is nil, both
// as the empty list and as false. Values needed after a further evaluation or allocation are held
// in a ProtectFrame. InterpInitialise enters the rows of kBuiltins under their names and makes the
// quiet symbol, so it has to run before InterpQuietSymbol gives anything but null.
Cell* g_quietSymbol = nullptr;

Cell* Truth(bool b) {
    return b ? InterpTrue() : nullptr;
}

// 32-bit integer arithmetic wraps, as the cells hold 32 bits.
std::int32_t Wrap(long long v) {
    // Going through the unsigned type keeps the low 32 bits: 2147483647 + 1 = 2147483648 comes
    // back as -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// Evaluates one argument and moves the caller's list on. The result is not protected here, so a
// caller that evaluates another argument afterwards has to keep it in a frame of its own.
Cell* NumberArg(Cell** args) {
    Cell* v = ArgNextEval(args);
    if (!IsNumber(v)) InterpBadArgType();
    return v;
}

Cell* StringArg(Cell** args) {
    return ArgNextEvalOfType(kCellString, args);
}

Cell* ListArg(Cell** args) {
    return ArgNextEvalOfType(kCellPair, args);
}

// Appends value to the list kept in keep[slot] whose last link is *tail.
template <int N>
void Append(ProtectFrame<N>& keep, int slot, Cell** tail, Cell* value) {
    Cell* link = CellCons(value, nullptr);
    // The first link goes into the slot itself, which keeps the whole list reachable; later ones
    // hang on the tail, so an append costs the same however long the list is.
    if (*tail) {
        (*tail)->second.cell = link;
    } else {
        keep[slot] = link;
    }
    *tail = link;
}

[[noreturn]] void DivideByZero() {
    InterpRaiseMessage(kMsgGroupEval, kMsgDivideByZero);
}

// Structural equality for equal, assoc and member. It recurses into first elements and loops along
// the rest, so stack use grows with nesting and not with list length.
bool CellEqual(const Cell* a, const Cell* b) {
    if (InterpStackLow()) InterpRaiseMessage(kMsgGroupEval, kMsgTooDeep);
    for (;;) {
        if (a == b) return true;
        if (!a || !b) return false;
        // Numbers are compared before the type test, so an integer and a real can be equal: 2
        // equals 2.0. Two integers are compared as integers.
        if (IsNumber(a) && IsNumber(b)) {
            if (a->type == kCellInteger && b->type == kCellInteger) return CellInteger(a) == CellInteger(b);
            return CellNumber(a) == CellNumber(b);
        }
        if (a->type != b->type) return false;
        switch (a->type) {
            case kCellString:
                return std::strcmp(CellText(a), CellText(b)) == 0;
            case kCellEntityName:
            // These cells are identified by a pair of integers, and both have to match.
            case kCellSelectionSet:
                return a->first.integer == b->first.integer && a->second.integer == b->second.integer;
            case kCellPair:
                if (!CellEqual(Car(a), Car(b))) return false;
                a = Cdr(a);
                b = Cdr(b);
                continue;
            // Cells of other types are equal only when they are the same cell, which the first
            // test of the loop has already settled.
            default:
                return false;
        }
    }
}

// ---- Forms ----

Cell* BiQuote(Cell* args) {
    Cell* x = ArgNext(&args);
    ArgCheckEnd(args);
    return x;
}

// Takes symbol and value pairs and returns the last value. The loop tests at its end, so a call
// without arguments still reaches the symbol check.
Cell* BiSetq(Cell* args) {
    Cell* value = nullptr;
    do {
        Cell* symbol = ArgNextOfType(kCellSymbol, &args);
        value = ArgNextEval(&args);
        // Assigned before the next pair is read, so (setq a 1 b a) gives b the value 1.
        SymbolValueSet(symbol, value);
    } while (args);
    return value;
}

// A function is its own source list, parameters first and body after: (lambda (x) (* x x)) gives
// ((x) (* x x)). The list is returned as it stands, not copied. The parameter part may be nil but
// not an atom of another kind.
Cell* BiLambda(Cell* args) {
    if (!args || (Car(args) && !IsPair(Car(args)))) InterpRaiseMessage(kMsgGroupEval, kMsgBadParameters);
    return args;
}

// Stores the same list that lambda would give as the symbol's value, so functions and variables
// share one value slot.
Cell* BiDefun(Cell* args) {
    Cell* name = ArgNextOfType(kCellSymbol, &args);
    SymbolValueSet(name, BiLambda(args));
    return name;
}

// Evaluates the forms in order and returns the last value, or nil for an empty body.
Cell* Progn(Cell* body) {
    ProtectFrame<1> keep;
    while (body) keep[0] = ArgNextEval(&body);
    return keep[0];
}

Cell* BiProgn(Cell* args) {
    return Progn(args);
}

Cell* BiIf(Cell* args) {
    Cell* test = ArgNextEval(&args);
    Cell* then = ArgNext(&args);
    if (test) return CellEval(then);
    if (!args) return nullptr;
    Cell* otherwise = ArgNext(&args);
    ArgCheckEnd(args);
    return CellEval(otherwise);
}

// Evaluates the tests in order and stops at the first that is not nil, so later clauses are never
// evaluated.
Cell* BiCond(Cell* args) {
    while (args) {
        Cell* clause = ArgNextOfType(kCellPair, &args);
        // A nil clause is passed over.
        if (!clause) continue;
        ProtectFrame<1> keep;
        keep[0] = CellEval(Car(clause));
        // A clause with only a test returns the test's value: (cond (5)) gives 5.
        if (keep[0]) return Cdr(clause) ? Progn(Cdr(clause)) : keep[0];
    }
    return nullptr;
}

// The test is taken unevaluated because it is evaluated again before each round. The result is the
// last body value, or nil when the body never ran.
Cell* BiWhile(Cell* args) {
    Cell* test = ArgNext(&args);
    ProtectFrame<1> keep;
    while (CellEval(test)) keep[0] = Progn(args);
    return keep[0];
}

// (dotimes (var count [result]) body...) and (dolist (var list [result]) body...).
Cell* Loop(Cell* args, bool overList) {
    Cell* spec = ArgNextOfType(kCellPair, &args);
    Cell* var = ArgNextOfType(kCellSymbol, &spec);
    ProtectFrame<2> keep;
    // Evaluated before the variable is bound, so in (dotimes (i i) ...) the count is the outer i.
    keep[0] = ArgNextEval(&spec);
    Cell* result = spec ? ArgNext(&spec) : nullptr;
    ArgCheckEnd(spec);
    long long count = 0;
    if (overList) {
        if (keep[0] && !IsPair(keep[0])) InterpBadArgType();
    } else {
        if (!keep[0] || keep[0]->type != kCellInteger) InterpBadArgType();
        count = CellInteger(keep[0]);
    }
    // Binding starts only after the specification has been read and checked. The scope covers the
    // body and the result form, which is why it is declared at this level and not inside a branch.
    BindingScope scope;
    BindingPush(var, nullptr);
    BindingSwapIn(scope.Mark());
    if (overList) {
        for (Cell* l = keep[0]; l; l = Cdr(l)) {
            SymbolValueSet(var, Car(l));
            Progn(args);
        }
    } else {
        // The rounds follow a counter of their own, so a body that sets the variable does not
        // change how many there are.
        for (long long i = 0; i < count; ++i) {
            SymbolValueSet(var, CellMakeInteger(static_cast<std::int32_t>(i)));
            Progn(args);
        }
        // The result form sees the full count: (dotimes (i 3 i)) gives 3. With a count of zero or
        // less the variable keeps the nil it was bound to.
        if (count > 0) SymbolValueSet(var, CellMakeInteger(static_cast<std::int32_t>(count)));
    }
    // Evaluated while the variable is still bound. The scope was declared after the frame and so
    // ends first, with the result still held in keep[1].
    keep[1] = CellEval(result);
    return keep[1];
}

Cell* BiDotimes(Cell* args) {
    return Loop(args, false);
}
Cell* BiDolist(Cell* args) {
    return Loop(args, true);
}

// Stops at the first nil argument. Success gives the true symbol and not the last value, so (and 1
// 2) is T; without arguments it is also T.
Cell* BiAnd(Cell* args) {
    while (args) {
        if (!ArgNextEval(&args)) return nullptr;
    }
    return InterpTrue();
}

// Stops at the first argument that is not nil and, like and, returns the true symbol instead of
// that argument's value.
Cell* BiOr(Cell* args) {
    while (args) {
        if (ArgNextEval(&args)) return InterpTrue();
    }
    return nullptr;
}

Cell* OneArg(Cell* args) {
    Cell* v = ArgNextEval(&args);
    ArgCheckEnd(args);
    return v;
}

Cell* BiNot(Cell* args) {
    return Truth(!OneArg(args));
}
// True for whatever is not a pair, nil included; nil therefore satisfies both atom and listp.
Cell* BiAtom(Cell* args) {
    return Truth(!IsPair(OneArg(args)));
}
Cell* BiListp(Cell* args) {
    Cell* v = OneArg(args);
    return Truth(!v || IsPair(v));
}
Cell* BiNumberp(Cell* args) {
    return Truth(IsNumber(OneArg(args)));
}

// Identity, except that integers are compared by value, since two cells can hold the same number.
// Reals and strings with equal contents but separate cells are not eq.
Cell* BiEq(Cell* args) {
    ProtectFrame<1> keep;
    keep[0] = ArgNextEval(&args);
    Cell* b = ArgNextEval(&args);
    ArgCheckEnd(args);
    Cell* a = keep[0];
    if (a && b && a->type == kCellInteger && b->type == kCellInteger)
        return Truth(CellInteger(a) == CellInteger(b));
    return Truth(a == b);
}

Cell* BiEqual(Cell* args) {
    ProtectFrame<1> keep;
    keep[0] = ArgNextEval(&args);
    Cell* b = ArgNextEval(&args);
    ArgCheckEnd(args);
    return Truth(CellEqual(keep[0], b));
}

// ---- Comparison ----

// -1, 0, 1 for two numbers or two strings.
int Compare(const Cell* a, const Cell* b) {
    // Strings are ordered by strcmp, and its result is reduced to a sign. A string against a
    // number falls through to the number check and raises.
    if (a && b && a->type == kCellString && b->type == kCellString) {
        const int c = std::strcmp(CellText(a), CellText(b));
        return (c > 0) - (c < 0);
    }
    if (!IsNumber(a) || !IsNumber(b)) InterpBadArgType();
    if (a->type == kCellInteger && b->type == kCellInteger)
        return (CellInteger(a) > CellInteger(b)) - (CellInteger(a) < CellInteger(b));
    const double x = CellNumber(a);
    const double y = CellNumber(b);
    return (x > y) - (x < y);
}

// Compares each argument with its neighbour: (< 1 3 2) tests 1 < 3 and 3 < 2 and gives nil. For /=
// this means (/= 1 2 1) is T, as the two ones never meet. A single argument gives T without a type
// check.
template <bool (*Holds)(int)>
Cell* Comparison(Cell* args) {
    ProtectFrame<1> keep;
    keep[0] = ArgNextEval(&args);
    bool result = true;
    while (args) {
        Cell* next = ArgNextEval(&args);
        // A failed pair does not end the loop, so the remaining arguments are still evaluated and
        // type-checked.
        if (!Holds(Compare(keep[0], next))) result = false;
        keep[0] = next;
    }
    return Truth(result);
}

bool IsEqual(int c) {
    return c == 0;
}
bool IsUnequal(int c) {
    return c != 0;
}
bool IsLess(int c) {
    return c < 0;
}
bool IsGreater(int c) {
    return c > 0;
}
bool IsLessOrEqual(int c) {
    return c <= 0;
}
bool IsGreaterOrEqual(int c) {
    return c >= 0;
}

// ---- Arithmetic ----

enum class Op { kAdd, kSub, kMul, kDiv };

// Works left to right in integers until the first real argument, and in reals from there on. The
// position matters for division: (/ 7 2 2.0) goes 3, then 1.5, while (/ 7.0 2 2) gives 1.75.
// Without arguments the result is 1 for multiplication and 0 for the others.
Cell* Arithmetic(Cell* args, Op op) {
    ProtectFrame<1> keep;
    if (!args) return CellMakeInteger(op == Op::kMul ? 1 : 0);
    keep[0] = NumberArg(&args);
    bool isInteger = keep[0]->type == kCellInteger;
    std::int32_t i = isInteger ? CellInteger(keep[0]) : 0;
    double r = CellNumber(keep[0]);
    // One argument to minus negates it; the other operations return a single argument's value.
    // Widening before negating keeps the lowest integer defined: it wraps back to itself.
    if (!args && op == Op::kSub)
        return isInteger ? CellMakeInteger(Wrap(-static_cast<long long>(i))) : CellMakeReal(-r);
    while (args) {
        Cell* b = NumberArg(&args);
        if (isInteger && b->type == kCellInteger) {
            const long long y = CellInteger(b);
            switch (op) {
                case Op::kAdd:
                    i = Wrap(i + y);
                    break;
                case Op::kSub:
                    i = Wrap(i - y);
                    break;
                case Op::kMul:
                    i = Wrap(static_cast<long long>(i) * y);
                    break;
                case Op::kDiv:
                    if (y == 0) DivideByZero();
                    // The divisor is 64 bits wide, so -2147483648 / -1 is computed as 2147483648
                    // and then wrapped, where a 32-bit division would overflow.
                    i = Wrap(i / y);
                    break;
            }
            r = i;
            continue;
        }
        // On the first real argument the integer result so far, already wrapped, becomes the
        // starting real.
        if (isInteger) r = i;
        isInteger = false;
        const double y = CellNumber(b);
        switch (op) {
            case Op::kAdd:
                r += y;
                break;
            case Op::kSub:
                r -= y;
                break;
            case Op::kMul:
                r *= y;
                break;
            case Op::kDiv:
                // A real zero divisor raises too, so division by zero does not yield an infinity.
                if (y == 0.0) DivideByZero();
                r /= y;
                break;
        }
    }
    return isInteger ? CellMakeInteger(i) : CellMakeReal(r);
}

Cell* BiAdd(Cell* args) {
    return Arithmetic(args, Op::kAdd);
}
Cell* BiSub(Cell* args) {
    return Arithmetic(args, Op::kSub);
}
Cell* BiMul(Cell* args) {
    return Arithmetic(args, Op::kMul);
}
Cell* BiDiv(Cell* args) {
    return Arithmetic(args, Op::kDiv);
}

// The remainder takes the sign of the first number, for integers and for reals alike: (rem -7 2)
// gives -1.
Cell* BiRem(Cell* args) {
    ProtectFrame<1> keep;
    keep[0] = NumberArg(&args);
    Cell* b = NumberArg(&args);
    ArgCheckEnd(args);
    Cell* a = keep[0];
    if (a->type == kCellInteger && b->type == kCellInteger) {
        if (CellInteger(b) == 0) DivideByZero();
        // The wider type keeps -2147483648 % -1 defined; the result is 0.
        return CellMakeInteger(Wrap(static_cast<long long>(CellInteger(a)) % CellInteger(b)));
    }
    if (CellNumber(b) == 0.0) DivideByZero();
    return CellMakeReal(std::fmod(CellNumber(a), CellNumber(b)));
}

// Shared by 1+ and 1-. Integers wrap at the ends of the 32-bit range: (1+ 2147483647) gives
// -2147483648.
Cell* Step(Cell* args, int by) {
    Cell* a = NumberArg(&args);
    ArgCheckEnd(args);
    if (a->type == kCellInteger) return CellMakeInteger(Wrap(static_cast<long long>(CellInteger(a)) + by));
    return CellMakeReal(CellReal(a) + by);
}
Cell* BiIncrement(Cell* args) {
    return Step(args, 1);
}
Cell* BiDecrement(Cell* args) {
    return Step(args, -1);
}

Cell* BiAbs(Cell* args) {
    Cell* a = NumberArg(&args);
    ArgCheckEnd(args);
    // The magnitude of -2147483648 does not fit in 32 bits, so it wraps back to -2147483648.
    if (a->type == kCellInteger) return CellMakeInteger(Wrap(std::llabs(CellInteger(a))));
    return CellMakeReal(std::fabs(CellReal(a)));
}

// Among mixed numbers the result is real even when an integer wins: (max 1 2.5 3) gives 3.0.
Cell* Extreme(Cell* args, bool wantMax) {
    ProtectFrame<1> keep;
    keep[0] = NumberArg(&args);
    bool anyReal = keep[0]->type == kCellReal;
    while (args) {
        Cell* b = NumberArg(&args);
        anyReal = anyReal || b->type == kCellReal;
        const int c = Compare(b, keep[0]);
        // Only a strictly better value replaces the kept one, so of equal numbers the first stays.
        if (wantMax ? c > 0 : c < 0) keep[0] = b;
    }
    if (anyReal && keep[0]->type == kCellInteger) return CellMakeReal(CellNumber(keep[0]));
    return keep[0];
}
Cell* BiMin(Cell* args) {
    return Extreme(args, false);
}
Cell* BiMax(Cell* args) {
    return Extreme(args, true);
}

double RealArg(Cell** args) {
    return CellNumber(NumberArg(args));
}

// Turns a function on doubles into a builtin of one argument. The function is a template argument,
// so each use has the plain signature that a table row needs.
template <double (*F)(double)>
Cell* RealFunction(Cell* args) {
    const double x = RealArg(&args);
    ArgCheckEnd(args);
    return CellMakeReal(F(x));
}

double Sqrt(double x) {
    // A negative number raises here instead of giving the not-a-number value of std::sqrt.
    if (x < 0.0) InterpBadArgValue();
    return std::sqrt(x);
}
// std::sin is overloaded; this wrapper has the single signature that RealFunction takes as its
// template argument.
double Sin(double x) {
    return std::sin(x);
}
double Cos(double x) {
    return std::cos(x);
}

// With two arguments the first is y and the second x, and the signs choose the quadrant: (atan 1
// -1) gives three quarters of pi. One argument gives only angles between minus and plus half of
// pi.
Cell* BiAtan(Cell* args) {
    const double y = RealArg(&args);
    if (!args) return CellMakeReal(std::atan(y));
    const double x = RealArg(&args);
    ArgCheckEnd(args);
    return CellMakeReal(std::atan2(y, x));
}

Cell* BiExpt(Cell* args) {
    ProtectFrame<1> keep;
    keep[0] = NumberArg(&args);
    Cell* b = NumberArg(&args);
    ArgCheckEnd(args);
    Cell* a = keep[0];
    // Integer powers stay integers only for exponents of zero or more; (expt 2 -1) goes through
    // std::pow and gives 0.5.
    if (a->type == kCellInteger && b->type == kCellInteger && CellInteger(b) >= 0) {
        std::uint32_t result = 1;
        std::uint32_t base = static_cast<std::uint32_t>(CellInteger(a));
        // Squares the base once per bit of the exponent and multiplies it in where the bit is set.
        // For 3 to the 5th: result 3, base 9; base 81; result 243. Unsigned arithmetic makes
        // overflow wrap with defined behaviour.
        for (std::int32_t e = CellInteger(b); e > 0; e >>= 1) {
            if (e & 1) result *= base;
            base *= base;
        }
        return CellMakeInteger(static_cast<std::int32_t>(result));
    }
    return CellMakeReal(std::pow(CellNumber(a), CellNumber(b)));
}

// RealFunction already converts its argument to a double, so float needs nothing more.
double Identity(double x) {
    return x;
}
Cell* BiFloat(Cell* args) {
    return RealFunction<Identity>(args);
}

Cell* BiTruncate(Cell* args) {
    Cell* a = NumberArg(&args);
    ArgCheckEnd(args);
    if (a->type == kCellInteger) return a;
    const double x = std::trunc(CellReal(a));
    // Checked before the cast, because converting a value out of range is undefined. Written as a
    // negated range test so that not-a-number is refused as well.
    if (!(x >= -2147483648.0 && x <= 2147483647.0)) InterpBadArgValue();
    return CellMakeInteger(static_cast<std::int32_t>(x));
}

// ---- Lists ----

Cell* OneList(Cell* args) {
    Cell* list = ListArg(&args);
    ArgCheckEnd(args);
    return list;
}
Cell* BiCar(Cell* args) {
    return Car(OneList(args));
}
Cell* BiCdr(Cell* args) {
    return Cdr(OneList(args));
}
Cell* BiCadr(Cell* args) {
    Cell* rest = Cdr(OneList(args));
    // In a dotted pair such as (1 . 2) the rest is an atom, which has no first element to take.
    if (rest && !IsPair(rest)) InterpBadArgType();
    return Car(rest);
}
Cell* BiCddr(Cell* args) {
    Cell* rest = Cdr(OneList(args));
    if (rest && !IsPair(rest)) InterpBadArgType();
    return Cdr(rest);
}

Cell* BiCons(Cell* args) {
    ProtectFrame<1> keep;
    keep[0] = ArgNextEval(&args);
    Cell* b = ArgNextEval(&args);
    ArgCheckEnd(args);
    return CellCons(keep[0], b);
}

Cell* BiList(Cell* args) {
    ProtectFrame<1> keep;
    Cell* tail = nullptr;
    while (args) Append(keep, 0, &tail, ArgNextEval(&args));
    return keep[0];
}

// Makes new links for all the lists, the last one included, so changing the result's links leaves
// the arguments alone. The elements themselves are shared. A nil argument adds nothing.
Cell* BiAppend(Cell* args) {
    ProtectFrame<2> keep;
    Cell* tail = nullptr;
    while (args) {
        keep[1] = ListArg(&args);
        for (Cell* l = keep[1]; l; l = Cdr(l)) {
            Append(keep, 0, &tail, Car(l));
            // A list with a dotted end raises instead of losing its last atom.
            if (Cdr(l) && !IsPair(Cdr(l))) InterpBadArgType();
        }
    }
    return keep[0];
}

// Counts bytes up to the terminator for a string and links for a list. The atom at a dotted end is
// not counted: (1 2 . 3) has length 2.
Cell* BiLength(Cell* args) {
    Cell* v = OneArg(args);
    if (v && v->type == kCellString)
        return CellMakeInteger(static_cast<std::int32_t>(std::strlen(CellText(v))));
    if (v && !IsPair(v)) InterpBadArgType();
    std::int32_t n = 0;
    for (; IsPair(v); v = Cdr(v)) ++n;
    return CellMakeInteger(n);
}

Cell* BiNth(Cell* args) {
    Cell* n = ArgNextEvalOfType(kCellInteger, &args);
    // Read out before the list is evaluated, so the index cell need not be kept.
    const std::int32_t index = CellInteger(n);
    Cell* list = ListArg(&args);
    ArgCheckEnd(args);
    // Tested after the list argument, so a negative index still has that argument evaluated and
    // checked.
    if (index < 0) return nullptr;
    for (std::int32_t i = 0; i < index && list; ++i) list = Cdr(list);
    return Car(list);
}

Cell* BiReverse(Cell* args) {
    ProtectFrame<2> keep;
    keep[0] = ListArg(&args);
    ArgCheckEnd(args);
    // Putting each element in front of the result reverses the order and leaves the argument
    // unchanged. An atom at a dotted end is dropped.
    for (Cell* l = keep[0]; IsPair(l); l = Cdr(l)) keep[1] = CellCons(Car(l), keep[1]);
    return keep[1];
}

// Returns the last element itself, not a list holding it: (last '(1 2 3)) gives 3.
Cell* BiLast(Cell* args) {
    Cell* l = ListArg(&args);
    ArgCheckEnd(args);
    while (IsPair(Cdr(l))) l = Cdr(l);
    return Car(l);
}

// Returns the matching entry itself, not a copy, so a change to it shows in the list. Elements
// that are not pairs are skipped, and keys match as in equal, so 1 finds 1.0.
Cell* BiAssoc(Cell* args) {
    ProtectFrame<1> keep;
    keep[0] = ArgNextEval(&args);
    Cell* list = ListArg(&args);
    ArgCheckEnd(args);
    for (; IsPair(list); list = Cdr(list)) {
        Cell* entry = Car(list);
        if (IsPair(entry) && CellEqual(Car(entry), keep[0])) return entry;
    }
    return nullptr;
}

// Returns the list from the match onward, sharing its links: (member 2 '(1 2 3)) gives (2 3).
Cell* BiMember(Cell* args) {
    ProtectFrame<1> keep;
    keep[0] = ArgNextEval(&args);
    Cell* list = ListArg(&args);
    ArgCheckEnd(args);
    for (; IsPair(list); list = Cdr(list)) {
        if (CellEqual(Car(list), keep[0])) return list;
    }
    return nullptr;
}

// (mapcar function list...): the function applied to the first elements, the second ones, ... until the
// shortest list ends.
Cell* BiMapcar(Cell* args) {
    ProtectFrame<4> keep;  // function, lists, result, arguments
    keep[0] = ArgNextEval(&args);
    Cell* listsTail = nullptr;
    while (args) Append(keep, 1, &listsTail, ListArg(&args));
    // Without a list the loop below would have nothing to end it.
    if (!keep[1]) InterpRaiseMessage(kMsgGroupArgs, kMsgTooFewArgs);
    Cell* resultTail = nullptr;
    for (;;) {
        keep[3] = nullptr;
        Cell* argTail = nullptr;
        for (Cell* l = keep[1]; l; l = Cdr(l)) {
            Cell* list = Car(l);
            // Ends at the first list that runs out and drops the arguments gathered for that
            // round: for (1 2 3) and (10 20) under + the result is (11 22).
            if (!IsPair(list)) return keep[2];
            Append(keep, 3, &argTail, Car(list));
            // Moves this list on to its next element. The link belongs to the list built above, so
            // the caller's lists are not changed.
            l->first.cell = Cdr(list);
        }
        Append(keep, 2, &resultTail, InterpApplyValues(keep[0], keep[3]));
    }
}

// The list already holds values, which are passed on without being evaluated again.
Cell* BiApply(Cell* args) {
    ProtectFrame<2> keep;
    keep[0] = ArgNextEval(&args);
    keep[1] = ListArg(&args);
    ArgCheckEnd(args);
    return InterpApplyValues(keep[0], keep[1]);
}

// Evaluates twice: OneArg evaluates the argument as usual, and its value is then evaluated as a
// form.
Cell* BiEval(Cell* args) {
    ProtectFrame<1> keep;
    keep[0] = OneArg(args);
    return CellEval(keep[0]);
}

// ---- Strings ----

Cell* BiConcat(Cell* args) {
    // The text is copied out of each argument before the next is evaluated, so no cell has to be
    // kept.
    std::string text;
    while (args) text += CellText(StringArg(&args));
    return CellMakeString(text.c_str(), text.size());
}

Cell* BiStringLength(Cell* args) {
    Cell* s = StringArg(&args);
    ArgCheckEnd(args);
    return CellMakeInteger(static_cast<std::int32_t>(std::strlen(CellText(s))));
}

// (substring text from [to]): characters from index from (0 first) up to, not including, to.
Cell* BiSubstring(Cell* args) {
    ProtectFrame<1> keep;
    keep[0] = StringArg(&args);
    const long long length = static_cast<long long>(std::strlen(CellText(keep[0])));
    long long from = CellInteger(ArgNextEvalOfType(kCellInteger, &args));
    long long to = args ? CellInteger(ArgNextEvalOfType(kCellInteger, &args)) : length;
    ArgCheckEnd(args);
    // Together the tests give 0 <= from <= to <= length, so from equal to to is allowed and yields
    // an empty string. (substring "drawing" 1 4) gives "raw".
    if (from < 0 || to < from || to > length) InterpBadArgValue();
    return CellMakeString(CellText(keep[0]) + from, static_cast<std::size_t>(to - from));
}

Cell* BiUpcase(Cell* args) {
    Cell* s = StringArg(&args);
    ArgCheckEnd(args);
    // Works on a copy, so the argument's own text keeps its case.
    std::string text = CellText(s);
    StrUpperInPlace(text.data());
    return CellMakeString(text.c_str(), text.size());
}

Cell* BiNumberToString(Cell* args) {
    Cell* n = NumberArg(&args);
    ArgCheckEnd(args);
    const std::string text = InterpPrintText(n, kPrintRaw);
    return CellMakeString(text.c_str(), text.size());
}

Cell* BiStringToNumber(Cell* args) {
    Cell* s = StringArg(&args);
    ArgCheckEnd(args);
    const char* text = CellText(s);
    while (*text == ' ' || *text == '\t') ++text;
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, so an older value
    // would spoil the test.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // An integer results only if the digits use up the whole text and fit in 32 bits. Otherwise
    // the text is read again as a real, so "3000000000" becomes a real number.
    if (end != text && *end == '\0' && errno == 0 && value >= INT32_MIN && value <= INT32_MAX)
        return CellMakeInteger(static_cast<std::int32_t>(value));
    const double real = std::strtod(text, &end);
    // Empty text, trailing characters as in "12abc", and infinite or not-a-number results give nil
    // and do not raise.
    if (end == text || *end != '\0' || !std::isfinite(real)) return nullptr;
    return CellMakeReal(real);
}

// ---- Output and files ----

// Sends output to the file argument, when there is one, for its lifetime.
class FileTarget {
public:
    explicit FileTarget(Cell** args) : previous_(InterpOutputFile()) {
        if (!*args) return;
        Cell* file = ArgNextEvalOfType(kCellFile, args);
        ArgCheckEnd(*args);
        // A null pointer marks a file that BiClose has already closed.
        if (!file->first.pointer) InterpBadArgValue();
        // The switch comes last: a raise from the checks above leaves the constructor unfinished,
        // and then no destructor would run to restore the output.
        InterpOutputFileSet(static_cast<std::FILE*>(file->first.pointer));
    }
    ~FileTarget() { InterpOutputFileSet(previous_); }
    FileTarget(const FileTarget&) = delete;
    FileTarget& operator=(const FileTarget&) = delete;

private:
    std::FILE* previous_;
};

Cell* PrintStyled(Cell* args, int style, bool printForm) {
    ProtectFrame<1> keep;
    // Evaluated before the output is switched, so whatever the evaluation prints goes to the
    // previous target.
    keep[0] = ArgNextEval(&args);
    FileTarget target(&args);
    // The print form starts a new line before the value and adds a space after it; the other forms
    // write the value alone.
    if (printForm) InterpOutputLineEnd();
    InterpPrintValue(keep[0], style);
    if (printForm) InterpOutputText(" ");
    return keep[0];
}

Cell* BiPrinc(Cell* args) {
    return PrintStyled(args, kPrintRaw, false);
}
Cell* BiPrin1(Cell* args) {
    return PrintStyled(args, kPrintQuoted, false);
}
Cell* BiPrint(Cell* args) {
    return PrintStyled(args, kPrintQuoted, true);
}

Cell* BiTerpri(Cell* args) {
    FileTarget target(&args);
    InterpOutputLineEnd();
    return nullptr;
}

Cell* BiLoad(Cell* args) {
    ProtectFrame<1> keep;
    keep[0] = StringArg(&args);
    ArgCheckEnd(args);
    const std::string name = CellText(keep[0]);
    return InterpLoad(name.c_str());
}

// (open name mode): mode "r", "w" or "a" → a file, or nil when it does not open.
Cell* BiOpen(Cell* args) {
    ProtectFrame<1> keep;
    keep[0] = StringArg(&args);
    Cell* mode = StringArg(&args);
    ArgCheckEnd(args);
    const char* m = CellText(mode);
    const char* how = nullptr;
    // The binary modes keep the C library from translating line ends on platforms where text mode
    // does so.
    if (std::strcmp(m, "r") == 0 || std::strcmp(m, "R") == 0) how = "rb";
    if (std::strcmp(m, "w") == 0 || std::strcmp(m, "W") == 0) how = "wb";
    if (std::strcmp(m, "a") == 0 || std::strcmp(m, "A") == 0) how = "ab";
    // An unknown mode raises, whereas a file that cannot be opened gives nil.
    if (!how) InterpBadArgValue();
    // The cell is made before the file is opened, so an allocation that raises cannot leave an
    // open stream without an owner.
    Cell* file = CellAlloc(kCellFile);
    file->first.pointer = std::fopen(CellText(keep[0]), how);
    return file->first.pointer ? file : nullptr;
}

Cell* BiClose(Cell* args) {
    Cell* file = ArgNextEvalOfType(kCellFile, &args);
    ArgCheckEnd(args);
    if (file->first.pointer) {
        std::FILE* f = static_cast<std::FILE*>(file->first.pointer);
        // Output must leave this stream before it is closed, or the next print would write to a
        // closed file. Null is also the setting InterpInitialise starts with.
        if (InterpOutputFile() == f) InterpOutputFileSet(nullptr);
        std::fclose(f);
        // Makes a second close do nothing and lets FileTarget refuse the file.
        file->first.pointer = nullptr;
    }
    return nullptr;
}

// ---- Geometry ----

// Two or three numbers of a point list.
int PointArg(Cell** args, double xyz[3]) {
    Cell* p = ListArg(args);
    int n = 0;
    // A point of two numbers gets z = 0; the returned count tells the caller whether z was given.
    xyz[2] = 0.0;
    for (; IsPair(p) && n < 3; p = Cdr(p)) {
        if (!IsNumber(Car(p))) InterpBadArgType();
        xyz[n++] = CellNumber(Car(p));
    }
    // After the loop p is null only if the list ended within three numbers, so a fourth element or
    // a dotted end raises, as do fewer than two numbers.
    if (n < 2 || p) InterpBadArgType();
    return n;
}

Cell* BiDistanceOf(Cell* args) {
    double a[3];
    double b[3];
    const int na = PointArg(&args, a);
    const int nb = PointArg(&args, b);
    ArgCheckEnd(args);
    // Height counts only when both points have it: from (0 0) to (3 4 12) the distance is 5, from
    // (0 0 0) it is 13.
    const double dz = na == 3 && nb == 3 ? b[2] - a[2] : 0.0;
    return CellMakeReal(std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + dz * dz));
}

Cell* BiAngleOf(Cell* args) {
    double a[3];
    double b[3];
    PointArg(&args, a);
    PointArg(&args, b);
    ArgCheckEnd(args);
    double angle = std::atan2(b[1] - a[1], b[0] - a[0]);
    // atan2 is negative below the x axis; a full turn moves it into the positive range, so
    // straight down is three halves of pi and not minus a half. Any z is ignored.
    if (angle < 0.0) angle += 2.0 * std::numbers::pi;
    return CellMakeReal(angle);
}

Cell* BiPolarPoint(Cell* args) {
    double p[3];
    const int n = PointArg(&args, p);
    const double angle = RealArg(&args);
    const double distance = RealArg(&args);
    ArgCheckEnd(args);
    ProtectFrame<1> keep;
    // The list is built from its end, with the part made so far held in the frame while the next
    // number is allocated. The z value passes through unchanged and appears only if the input had
    // one: (1 2) at angle 0 and distance 5 gives (6.0 2.0).
    if (n == 3) keep[0] = CellCons(CellMakeReal(p[2]), nullptr);
    keep[0] = CellCons(CellMakeReal(p[1] + distance * std::sin(angle)), keep[0]);
    return CellCons(CellMakeReal(p[0] + distance * std::cos(angle)), keep[0]);
}

// The table. Names are interned upper-cased.
constexpr BuiltinRow kBuiltins[] = {
    {"quote", BiQuote},
    {"setq", BiSetq},
    {"defun", BiDefun},
    {"lambda", BiLambda},
    {"if", BiIf},
    {"cond", BiCond},
    {"progn", BiProgn},
    {"while", BiWhile},
    {"dotimes", BiDotimes},
    {"dolist", BiDolist},
    {"and", BiAnd},
    {"or", BiOr},
    {"not", BiNot},
    {"null", BiNot},
    {"atom", BiAtom},
    {"listp", BiListp},
    {"numberp", BiNumberp},
    {"eq", BiEq},
    {"equal", BiEqual},
    {"=", Comparison<IsEqual>},
    {"/=", Comparison<IsUnequal>},
    {"<", Comparison<IsLess>},
    {">", Comparison<IsGreater>},
    {"<=", Comparison<IsLessOrEqual>},
    {">=", Comparison<IsGreaterOrEqual>},
    {"+", BiAdd},
    {"-", BiSub},
    {"*", BiMul},
    {"/", BiDiv},
    {"rem", BiRem},
    {"1+", BiIncrement},
    {"1-", BiDecrement},
    {"abs", BiAbs},
    {"min", BiMin},
    {"max", BiMax},
    {"sqrt", RealFunction<Sqrt>},
    {"sin", RealFunction<Sin>},
    {"cos", RealFunction<Cos>},
    {"atan", BiAtan},
    {"expt", BiExpt},
    {"float", BiFloat},
    {"truncate", BiTruncate},
    {"car", BiCar},
    {"cdr", BiCdr},
    {"cadr", BiCadr},
    {"cddr", BiCddr},
    {"cons", BiCons},
    {"list", BiList},
    {"append", BiAppend},
    {"length", BiLength},
    {"nth", BiNth},
    {"reverse", BiReverse},
    {"last", BiLast},
    {"assoc", BiAssoc},
    {"member", BiMember},
    {"mapcar", BiMapcar},
    {"apply", BiApply},
    {"eval", BiEval},
    {"concat", BiConcat},
    {"string-length", BiStringLength},
    {"substring", BiSubstring},
    {"upcase", BiUpcase},
    {"number-to-string", BiNumberToString},
    {"string-to-number", BiStringToNumber},
    {"princ", BiPrinc},
    {"prin1", BiPrin1},
    {"print", BiPrint},
    {"terpri", BiTerpri},
    {"load", BiLoad},
    {"open", BiOpen},
    {"close", BiClose},
    {"distance-of", BiDistanceOf},
    {"angle-of", BiAngleOf},
    {"polar-point", BiPolarPoint},
    {"application-load", BiApplicationLoad},
    {"application-unload", BiApplicationUnload},
    {"applications", BiApplications},
    {"applications-attached", BiApplicationsAttached},
};

}  // namespace

// Gives out the static table itself, so the caller neither frees nor changes it; count receives
// the number of rows.
const BuiltinRow* InterpBuiltinTable(int* count) {
    *count = static_cast<int>(sizeof kBuiltins / sizeof kBuiltins[0]);
    return kBuiltins;
}

void InterpInitialise() {
    Cell* t = InterpInternName(kNameTrue);
    // The true symbol is its own value, so evaluating it gives the same symbol back.
    SymbolValueSet(t, t);
    InterpInternName(kNameLocalsSeparator);
    InterpTraceDepthReset();
    InterpOutputFileSet(nullptr);
    for (const BuiltinRow& row : kBuiltins) InterpDefineBuiltin(row.name, row.routine);
    {
        ProtectFrame<1> keep;
        // The symbol is kept while its value cell is allocated; the same slot then serves the next
        // name.
        keep[0] = InterpInternName(kNamePi);
        SymbolValueSet(keep[0], CellMakeReal(std::numbers::pi));
        keep[0] = InterpInternName(kNameVersion);
        SymbolValueSet(keep[0], CellMakeString(kVersionText));
    }
    // The quiet symbol: made under its fixed (text-symbol) name, then blanked so that no name finds it.
    g_quietSymbol = InterpInternName(kNameQuiet);
    SymbolValueSet(g_quietSymbol, nullptr);
    // Changes the symbol's own text in place; code reaches the symbol afterwards through the
    // pointer that InterpQuietSymbol returns.
    g_quietSymbol->second.text[0] = '\0';
}

Cell* InterpQuietSymbol() {
    return g_quietSymbol;
}

}  // namespace drafter::interp
