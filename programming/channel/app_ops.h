// The ops of applications' links and of the editor's relays for in-process applications: the list-language
// side, the applications it loads and the editor's programming interface all read them.
#pragma once

namespace drafter {

// ---- Between the list-language side and its applications (applications read them: never renumber) --------

constexpr int kAppOpEnd = 0;
constexpr int kAppOpDone = 1;
constexpr int kAppOpRefuse = 3;
constexpr int kAppOpGoOn = 4;
constexpr int kAppOpFailed = 5;
constexpr int kAppOpHello = 10;
constexpr int kAppOpBreakQuery = 18;
constexpr int kAppOpFunctionNumber = 92;
constexpr int kAppOpDefine = 100;    // to the application: define your functions; from it: define one
constexpr int kAppOpUndefine = 101;  // to the application: may it be unloaded; from it: undefine one
constexpr int kAppOpCall = 102;
constexpr int kAppOpCallOver = 103;  // from the application: the hello's answer, or the call is over
constexpr int kAppOpRelayCall = 104;
constexpr int kAppOpValue = 105;
constexpr int kAppOpService = 106;
constexpr int kAppOpLoad = 107;
constexpr int kAppOpUnload = 108;
constexpr int kAppOpServiceText1 = 109;
constexpr int kAppOpServiceText2 = 110;
constexpr int kAppOpFatal = 500;
constexpr int kAppOpDead = 1000;  // not on the wire: a failed exchange
// Answers of the list-language side to an application's request.
constexpr int kAppAnswerDone = -3;
constexpr int kAppAnswerYes = -4;
constexpr int kAppAnswerNo = -5;
// The editor's relay ops for applications attached through its link, and the ops an attached application's
// requests arrive as.
constexpr int kAppOpAttach = 600;
constexpr int kAppOpAttachedDefine = 601;
constexpr int kAppOpAttachedUndefine = 602;
constexpr int kAppOpVariableGet = 604;
constexpr int kAppOpVariableSet = 605;
constexpr int kAppOpRelayToAttached = 606;
constexpr int kAppOpInvoke = 607;
constexpr int kAppOpRelayOver = 608;
constexpr int kAppOpRelayDone = 609;
constexpr int kAppOpRelayFailed = 610;
constexpr int kAppOpAttachedLoad = 611;
constexpr int kAppOpAttachedUnload = 612;
constexpr int kAppOpLoadedList = 613;
constexpr int kAppOpLoadModule = 614;
constexpr int kAppOpUnloadModule = 615;
constexpr int kAppOpAttachedList = 620;
constexpr int kAppOpUnloadAnyOrigin = 623;

}  // namespace drafter
