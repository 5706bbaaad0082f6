// Seeds of the list_reader target: short programs of every form the reader knows, the program files of
// examples/programs/ (when run from the source tree), and what the printer writes for the programs' values.
// Seeds of the app_link target: the sample application's answers, recorded on its link while the session of
// app_link_session.h runs it for real.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/app_link_session.h"
#include "programming/interp/app_hosting.h"
#include "programming/interp/cells.h"
#include "programming/interp/eval.h"
#include "programming/interp/print.h"

namespace make_corpus {

using Bytes = std::vector<unsigned char>;
void Write(const std::string& target, const std::string& name, const Bytes& bytes);

namespace {

const char* const kPrograms[] = {
    "(+ 1 2)",
    "(defun sq (x) (* x x)) (mapcar 'sq '(1 2 3.5))",
    "(setq s 0) (dotimes (i 10) (setq s (+ s i))) (list s (/ s 4) (/ s 4.0) (rem s 7))",
    "(defun f (a / b) (setq b (cons a b)) b) (f \"text\\n\\101\")",
    "; comment\r\n'(a . (b c)) ; dotted\n\r(cond ((null nil) 'yes))",
    "(setq l '(1 \"two\" 3.0 (4 . 5))) (list (reverse l) (length l) (nth 2 l) (assoc 4 (cdddr l)))",
    "(defun on-error (msg) (princ msg)) (car 1)",
    "(concat \"a\" (substring \"hello\" 1 3) (upcase \"x\") (number-to-string -.5))",
    "(list (distance-of '(0 0) '(3 4)) (angle-of '(0 0 0) '(1 1 0)) (polar-point '(1 2) pi 1))",
    "(while t (setq x (cons 1 x)))",
    "(defun down (n) (down (1+ n))) (down 0)",
    "(apply 'max '(3 9 2)) (eval '(progn (setq q 2147483647) (+ q 1))) 12345678901 1e300",
    "(if (and (< 1 2) (or nil t) (equal '(1) '(1))) (princ \"ok\") (print 'no))",
    "((lambda (x y) (list y x)) 1 2) (dolist (e '(a b) 'done) (prin1 e))",
};

Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

}  // namespace

void ListReaderSeeds() {
    using namespace drafter::interp;
    std::vector<std::string> programs(std::begin(kPrograms), std::end(kPrograms));
    if (DIR* dir = opendir("examples/programs")) {
        std::vector<std::string> names;
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dfp") == 0) names.push_back(name);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::ifstream in("examples/programs/" + name, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            programs.push_back(text.str());
        }
    }
    InterpHooks hooks;
    hooks.output = [](const char*) {};
    hooks.breakQuery = [] { return 0; };
    hooks.findFile = [](const char*, const char*, std::string*) { return false; };
    const InterpHooks previous = InterpHooksInstall(hooks);
    InterpStackGuardsSet(nullptr);
    int n = 0;
    for (const std::string& program : programs) {
        ++n;
        Write("list_reader", "program-" + std::to_string(n) + ".dfp", ToBytes(program));
        // The printed value of the program's last expression, a seed in its own right.
        static int polls = 0;
        polls = 0;
        hooks.breakQuery = [] { return ++polls > 1000 ? 1 : 0; };
        InterpHooksInstall(hooks);
        InterpReset();
        Cell* value = nullptr;
        if (InterpTopLevelEval(program.c_str(), &value) == 0 && value) {
            Write("list_reader", "printed-" + std::to_string(n),
                  ToBytes("'" + InterpPrintText(value, kPrintQuoted)));
        }
    }
    SymbolTableReset();
    InterpClearRoots();
    InterpHooksInstall(previous);
}

namespace {

Bytes g_recorded;

// The real exchange, each answer of the application kept as it arrived.
int RecordAnswer(drafter::ChannelLink* link) {
    const int failed = drafter::ChannelAppExchange(*link);
    if (failed == 0) g_recorded.insert(g_recorded.end(), link->buffer, link->buffer + drafter::kChannelBufferSize);
    return failed;
}

}  // namespace

void AppLinkSeeds() {
    char pattern[] = "/tmp/drafter-app-link-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return;
    const std::string folder = std::string(made) + "/";
    const std::string program = folder + "sample-app";
    const std::string second = folder + "second-app";
    if (symlink(DRAFTER_SAMPLE_APP, program.c_str()) != 0 || symlink(DRAFTER_SAMPLE_APP, second.c_str()) != 0) return;
    g_recorded.clear();
    drafter::interp::AppLinkHooks hooks;
    hooks.exchange = &RecordAnswer;
    const drafter::interp::AppLinkHooks previous = drafter::interp::AppLinkHooksSet(hooks);
    drafter::app_link_session::Run(folder);
    drafter::interp::AppLinkHooksSet(previous);
    unlink(program.c_str());
    unlink(second.c_str());
    rmdir(made);
    if (!g_recorded.empty()) Write("app_link", "sample-session", g_recorded);
    // The same answers cut after the hello and after the definitions: shorter sessions in which the
    // application is gone early.
    const std::size_t buffer = drafter::kChannelBufferSize;
    if (g_recorded.size() > buffer) Write("app_link", "sample-hello", Bytes(g_recorded.begin(), g_recorded.begin() + buffer));
    if (g_recorded.size() > 7 * buffer)
        Write("app_link", "sample-defined", Bytes(g_recorded.begin(), g_recorded.begin() + 7 * buffer));
}

}  // namespace make_corpus
