// The seam census against the program: every seam it says is installed holds a hook once the program has
// started as main starts it, every seam waiting for a later issue holds none and names that issue, every
// ...Set or ...Install function a header declares has a row (or is listed as no seam), and so does every
// function that stores or hands out a hook, found by what it is in the headers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/seam_census.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/filing/filer.h"
#include "database/tables/header_vars.h"
#include "foundation/code_page_tables.h"
#include "foundation/message_file.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace seam_census_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// The folders of the product whose headers declare seams.
const char* const kProductFolders[] = {"foundation", "geometry",  "database", "entities", "drawingfile",
                                       "editing",    "input",     "display",  "app",      "commands",
                                       "devices",    "modelling", "platform", "ui",       "programming"};

bool IsIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool EndsWith(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
}

// Every identifier of the code (comments left out) followed by '(', with the header it appears in first.
std::map<std::string, std::string> CalledNames(const std::filesystem::path& header) {
    std::map<std::string, std::string> names;
    std::ifstream in(header);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string code;
    code.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 1;
            continue;
        }
        if (i < text.size()) code += text[i];
    }
    for (std::size_t i = 0; i < code.size();) {
        if (!IsIdentifierChar(code[i]) || (i > 0 && IsIdentifierChar(code[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < code.size() && IsIdentifierChar(code[end])) ++end;
        std::size_t next = end;
        while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next]))) ++next;
        if (next < code.size() && code[next] == '(' && std::isupper(static_cast<unsigned char>(code[i])))
            names.emplace(code.substr(i, end - i), header.string());
        i = end;
    }
    return names;
}

// The ...Set and ...Install names of every header of the product, with a header that declares each.
std::map<std::string, std::string> HeaderNames(std::set<std::string>* everyCalled) {
    std::map<std::string, std::string> seams;
    const std::filesystem::path root(DRAFTER_SOURCE_DIR);
    for (const char* folder : kProductFolders) {
        const std::filesystem::path dir = root / folder;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".h") continue;
            for (const auto& [name, header] : CalledNames(entry.path())) {
                everyCalled->insert(name);
                if (EndsWith(name, "Set") || EndsWith(name, "Install")) seams.emplace(name, header);
            }
        }
    }
    return seams;
}

std::string SetterOf(const char* rowName) {
    const char* dot = std::strchr(rowName, '.');
    return dot ? std::string(rowName, dot) : std::string(rowName);
}

TEST(SeamCensus, EveryInstalledSeamHoldsAHookAndEveryWaitingSeamNone) {
    std::size_t count = 0;
    const SeamRow* rows = SeamCensus(&count);
    ASSERT_GT(count, 0u);
    int probed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const SeamRow& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_NE(nullptr, row.note);
        EXPECT_NE('\0', row.note ? row.note[0] : '\0');
        if (!row.held) continue;
        ++probed;
        switch (row.state) {
            case SeamState::kInstalled:
                EXPECT_EQ(1, row.held()) << "installed by " << row.note << ", but empty after ProgramStart";
                break;
            case SeamState::kWaiting:
                EXPECT_EQ(0, row.held()) << "waiting for " << row.note << ", but something installed it";
                break;
            case SeamState::kValue:
                break;
        }
    }
    EXPECT_GT(probed, 0);
    // Reading the seams back changed none of them.
    for (std::size_t i = 0; i < count; ++i) {
        if (rows[i].held && rows[i].state == SeamState::kInstalled) {
            EXPECT_EQ(1, rows[i].held()) << rows[i].name;
        }
    }
}

TEST(SeamCensus, EverySetOrInstallFunctionOfAHeaderHasARowAndEveryRowAFunction) {
    std::set<std::string> everyCalled;
    const std::map<std::string, std::string> declared = HeaderNames(&everyCalled);
    ASSERT_FALSE(declared.empty()) << "no header found under " << DRAFTER_SOURCE_DIR;
    std::size_t rowCount = 0, plainCount = 0;
    const SeamRow* rows = SeamCensus(&rowCount);
    const char* const* plain = SeamCensusNotSeams(&plainCount);
    std::set<std::string> known;
    std::set<std::string> setters;  // the rows of setters (a member's row names its record or setter)
    for (std::size_t i = 0; i < rowCount; ++i) {
        known.insert(SetterOf(rows[i].name));
        if (!std::strchr(rows[i].name, '.')) setters.insert(rows[i].name);
    }
    std::set<std::string> notSeams(plain, plain + plainCount);
    for (const auto& [name, header] : declared) {
        EXPECT_TRUE(known.count(name) || notSeams.count(name))
            << name << " (" << header << ") has no row in the seam census (app/seam_census.cpp): add it as "
            << "installed, a value or test seam, or waiting, or list it among the functions that are no "
               "seams";
        EXPECT_FALSE(known.count(name) && notSeams.count(name)) << name << " is both a seam and no seam";
    }
    // A row or a listed name whose function no header declares any more is stale.
    for (const std::string& name : setters)
        EXPECT_TRUE(everyCalled.count(name)) << name << ": no such function";
    for (const std::string& name : notSeams)
        EXPECT_TRUE(everyCalled.count(name)) << name << ": no such function";
    // One row per name.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < rowCount; ++i) EXPECT_TRUE(seen.insert(rows[i].name).second) << rows[i].name;
}

// ---- Hook storage found by what it is ----------------------------------------------------------------
//
// A header is read as code: comments, literals and preprocessor lines out, then tokens. What stores a hook:
//   - a function-pointer type (using X = R (*)(...); typedef R (*X)(...));
//   - a hook record: a struct or class without virtual functions with a data member of function-pointer type
//     (written out, or an alias above, or another hook record);
// and what exposes it at namespace scope:
//   - a setter: one or two parameters, the last of a hook type taken by value, const reference or const
//     pointer, answering void or a hook type (the previous one);
//   - a getter: no parameters, answering a hook type by mutable reference or pointer (the caller writes it).

struct Token {
    std::string text;
    bool word = false;
};

// The code of a header: comments, the insides of literals and preprocessor lines (with their
// continuations) taken out.
std::string CodeOf(const std::string& text) {
    std::string code;
    code.reserve(text.size());
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
            code += '\n';
            lineStart = true;
            continue;
        }
        if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 1;
            code += ' ';
            continue;
        }
        if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != c) j += text[j] == '\\' ? 2 : 1;
            code += c;
            code += c;
            i = j;
            lineStart = false;
            continue;
        }
        if (lineStart && c == '#') {
            while (i < text.size() && !(text[i] == '\n' && text[i - 1] != '\\')) ++i;
            code += '\n';
            continue;
        }
        if (c == '\n') lineStart = true;
        else if (!std::isspace(static_cast<unsigned char>(c))) lineStart = false;
        code += c;
    }
    return code;
}

std::vector<Token> TokensOf(const std::string& code) {
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < code.size();) {
        if (std::isspace(static_cast<unsigned char>(code[i]))) {
            ++i;
        } else if (IsIdentifierChar(code[i])) {
            std::size_t end = i;
            while (end < code.size() && IsIdentifierChar(code[end])) ++end;
            tokens.push_back({code.substr(i, end - i), !std::isdigit(static_cast<unsigned char>(code[i]))});
            i = end;
        } else {
            tokens.push_back({std::string(1, code[i]), false});
            ++i;
        }
    }
    return tokens;
}

using Statement = std::vector<Token>;

bool Has(const Statement& s, const char* text) {
    for (const Token& t : s)
        if (t.text == text) return true;
    return false;
}

// "( * name" (also "( * name [ n ]"): a written-out function pointer; the name when asked.
bool WrittenFunctionPointer(const Statement& s, std::string* name = nullptr) {
    for (std::size_t i = 0; i + 3 < s.size(); ++i) {
        if (s[i].text == "(" && s[i + 1].text == "*" && s[i + 2].word &&
            (s[i + 3].text == ")" || s[i + 3].text == "[")) {
            if (name) *name = s[i + 2].text;
            return true;
        }
    }
    return false;
}

struct HookScan {
    std::set<std::string> aliases;  // function-pointer types
    // Every record without virtual functions: the type words of its data members, and whether one member is
    // a written-out function pointer.
    struct Record {
        std::set<std::string> memberTypes;
        bool pointerMember = false;
    };
    std::map<std::string, Record> records;
    std::set<std::string> hookRecords;
    // Namespace-scope function declarations with their header.
    struct Function {
        std::string name, header;
        Statement result;
        std::vector<Statement> parameters;
    };
    std::vector<Function> functions;

    bool IsHookType(const std::string& word) const { return aliases.count(word) || hookRecords.count(word); }
    bool MentionsHookType(const Statement& s) const {
        for (const Token& t : s)
            if (t.word && IsHookType(t.text)) return true;
        return false;
    }

    void Alias(const Statement& s) {
        // using X = R (*)(...);   typedef R (*X)(...);
        if (s.size() > 4 && s[0].text == "using" && s[1].word && s[2].text == "=") {
            for (std::size_t i = 3; i + 2 < s.size(); ++i)
                if (s[i].text == "(" && s[i + 1].text == "*" && s[i + 2].text == ")") aliases.insert(s[1].text);
        }
        std::string name;
        if (!s.empty() && s[0].text == "typedef" && WrittenFunctionPointer(s, &name)) aliases.insert(name);
    }

    void Member(Record* record, const Statement& s) {
        if (s.empty() || s[0].text == "using" || s[0].text == "typedef" || s[0].text == "friend" ||
            s[0].text == "static" || s[0].text == "template")
            return;
        if (WrittenFunctionPointer(s)) {
            record->pointerMember = true;
            return;
        }
        // A data member: its declarator before any "=" or "{" has no call parentheses.
        std::size_t end = 0;
        while (end < s.size() && s[end].text != "=" && s[end].text != "{") ++end;
        for (std::size_t i = 0; i < end; ++i)
            if (s[i].text == "(") return;
        for (std::size_t i = 0; i < end; ++i)
            if (s[i].word) record->memberTypes.insert(s[i].text);
    }

    void Declaration(const Statement& s, const std::string& header) {
        if (s.empty()) return;
        const std::string& first = s[0].text;
        if (first == "using" || first == "typedef" || first == "friend" || first == "static_assert" ||
            first == "extern" || first == "namespace" || first == "return")
            return;
        std::size_t begin = 0;
        if (first == "template") {  // template <...>
            int depth = 0;
            for (begin = 1; begin < s.size(); ++begin) {
                if (s[begin].text == "<") ++depth;
                if (s[begin].text == ">" && --depth == 0) break;
            }
            ++begin;
        }
        // The name: the first word followed by "(" at parenthesis depth 0, with no "=" before it.
        std::size_t at = s.size();
        for (std::size_t i = begin; i + 1 < s.size(); ++i) {
            if (s[i].text == "=" || s[i].text == "(" || s[i].text == "[") break;
            if (s[i].word && s[i + 1].text == "(") {
                at = i;
                break;
            }
        }
        if (at == s.size() || !std::isupper(static_cast<unsigned char>(s[at].text[0]))) return;
        bool macro = true;
        for (char c : s[at].text) macro = macro && !std::islower(static_cast<unsigned char>(c));
        if (macro) return;
        Function f;
        f.name = s[at].text;
        f.header = header;
        for (std::size_t i = begin; i < at; ++i) {
            const std::string& w = s[i].text;
            if (w == "inline" || w == "static" || w == "constexpr" || w == "[" || w == "]" || w == "nodiscard" ||
                w == "noreturn")
                continue;
            f.result.push_back(s[i]);
        }
        if (f.result.empty()) return;  // a constructor or a call
        int depth = 0;
        Statement parameter;
        for (std::size_t i = at + 1; i < s.size(); ++i) {
            const std::string& w = s[i].text;
            if (w == "(" || w == "<" || w == "[") ++depth;
            if (w == ")" || w == ">" || w == "]") --depth;
            if (depth == 0) break;
            if (depth == 1 && w == "(" && i == at + 1) continue;
            if (depth == 1 && w == ",") {
                f.parameters.push_back(parameter);
                parameter.clear();
                continue;
            }
            parameter.push_back(s[i]);
        }
        if (!parameter.empty() && !(parameter.size() == 1 && parameter[0].text == "void"))
            f.parameters.push_back(parameter);
        functions.push_back(f);
    }

    // The statements of a token range: namespaces are entered, records read member by member, other braces
    // (bodies, initialisers, enumerations) skipped whole; a function definition counts as its declaration.
    void Scope(const std::vector<Token>& t, std::size_t* i, const std::string& header, Record* record) {
        Statement s;
        bool isVirtual = false;
        while (*i < t.size()) {
            const std::string& w = t[*i].text;
            if (w == "}") {
                ++*i;
                if (record && isVirtual) record->pointerMember = false, record->memberTypes.clear();
                return;
            }
            if (w == ";") {
                ++*i;
                Alias(s);
                if (record) {
                    if (Has(s, "virtual")) isVirtual = true;
                    Member(record, s);
                } else {
                    Declaration(s, header);
                }
                s.clear();
                continue;
            }
            if (w == "{") {
                ++*i;
                if (!s.empty() && (s[0].text == "namespace" || (s[0].text == "extern" && s.size() <= 2))) {
                    Scope(t, i, header, nullptr);
                    s.clear();
                    continue;
                }
                std::string recordName;
                for (std::size_t k = 0; k + 1 < s.size() && !Has(s, "(") && !Has(s, "="); ++k)
                    if ((s[k].text == "struct" || s[k].text == "class" || s[k].text == "union") && s[k + 1].word) {
                        recordName = s[k + 1].text;
                        break;
                    }
                if (!recordName.empty() && !Has(s, "enum")) {
                    Record own;
                    Scope(t, i, header, &own);
                    if (!records.count(recordName)) records[recordName] = own;
                    s.clear();  // the declarators after the body, if any, follow as a statement of their own
                    continue;
                }
                // Skip the braces.
                int depth = 1;
                while (*i < t.size() && depth > 0) {
                    if (t[*i].text == "{") ++depth;
                    if (t[*i].text == "}") --depth;
                    ++*i;
                }
                const bool body = !s.empty() && s.back().text != "=" && Has(s, "(") && !Has(s, "enum");
                if (body) {
                    if (record) {
                        if (Has(s, "virtual")) isVirtual = true;
                    } else {
                        Declaration(s, header);
                    }
                    s.clear();
                } else {
                    s.push_back({"{}", false});
                }
                continue;
            }
            s.push_back(t[*i]);
            ++*i;
        }
    }

    void Read(const std::filesystem::path& path) {
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::vector<Token> tokens = TokensOf(CodeOf(text));
        std::size_t i = 0;
        while (i < tokens.size()) Scope(tokens, &i, path.string(), nullptr);
    }

    void Settle() {
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& [name, record] : records) {
                if (hookRecords.count(name)) continue;
                bool hook = record.pointerMember;
                for (const std::string& type : record.memberTypes) hook = hook || IsHookType(type);
                if (hook) grew = hookRecords.insert(name).second || grew;
            }
        }
    }

    // A parameter that hands a hook in: of a hook type, by value, const reference or const pointer.
    bool HookParameter(const Statement& p) const {
        if (WrittenFunctionPointer(p)) return true;
        if (!MentionsHookType(p)) return false;
        const bool indirect = Has(p, "&") || Has(p, "*");
        return !indirect || Has(p, "const");
    }

    // The setters and getters of hook storage: name → header.
    std::map<std::string, std::string> Exposers() const {
        std::map<std::string, std::string> found;
        for (const Function& f : functions) {
            const bool resultHook = MentionsHookType(f.result);
            const std::string& last = f.result.back().text;
            const bool mutableResult = (last == "&" || last == "*") && f.result.front().text != "const";
            const bool getter = f.parameters.empty() && resultHook && mutableResult;
            const bool setter = (f.parameters.size() == 1 || f.parameters.size() == 2) &&
                                HookParameter(f.parameters.back()) &&
                                (resultHook || (f.result.size() == 1 && f.result[0].text == "void"));
            if (getter || setter) found.emplace(f.name, f.header);
        }
        return found;
    }
};

HookScan ScanProduct() {
    HookScan scan;
    const std::filesystem::path root(DRAFTER_SOURCE_DIR);
    for (const char* folder : kProductFolders) {
        const std::filesystem::path dir = root / folder;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().extension() == ".h") scan.Read(entry.path());
    }
    scan.Settle();
    return scan;
}

TEST(SeamCensus, TheScanFindsHookStorageByWhatItIs) {
    // A small header of every form: aliases, records (one with a virtual function: an interface, no record),
    // setters and getters, and look-alikes that store nothing.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "seam_census_scan_test.h";
    {
        std::ofstream out(path);
        out << "#pragma once\n#define MACRO_LIKE(x) \\\n  int HiddenSet(Fn f);\n"
               "namespace drafter {\n"
               "using Fn = int (*)(int);  // a comment: void NotAHookSet(Fn f);\n"
               "typedef void (*OldFn)(const char*);\n"
               "struct Hooks { void (*one)(); int value = 0; };\n"
               "struct Holder { Hooks hooks; };\n"
               "struct Plain { int a; double b; };\n"
               "class Iface { public: virtual ~Iface(); void (*p)(); };\n"
               "Fn NamedAnyhow(Fn hook);\n"
               "void Installs(int kind, OldFn f);\n"
               "Hooks& HooksRef();\n"
               "Holder* HolderAt();\n"
               "const Hooks& HooksRead();\n"
               "void Walk(Fn visit, void* data, int flags);\n"
               "int Counts(Fn f);\n"
               "void Fills(Hooks* out);\n"
               "Plain& PlainRef();\n"
               "inline Hooks DefaultsOf() { return Hooks{}; }\n"
               "void Raw(void (*f)(int)) { (void)f; }\n"
               "const char* text = \"void InString(Fn f);\";\n"
               "}\n";
    }
    HookScan scan;
    scan.Read(path);
    scan.Settle();
    std::filesystem::remove(path);
    EXPECT_EQ((std::set<std::string>{"Fn", "OldFn"}), scan.aliases);
    EXPECT_EQ((std::set<std::string>{"Holder", "Hooks"}), scan.hookRecords);
    std::set<std::string> names;
    for (const auto& [name, header] : scan.Exposers()) names.insert(name);
    EXPECT_EQ((std::set<std::string>{"HolderAt", "HooksRef", "Installs", "NamedAnyhow", "Raw"}), names);
}

TEST(SeamCensus, EveryHookStorageOfTheProductHasARowOrIsListedAsNoSeam) {
    const HookScan scan = ScanProduct();
    const std::map<std::string, std::string> exposers = scan.Exposers();
    ASSERT_GT(scan.hookRecords.size(), 10u);
    ASSERT_GT(exposers.size(), 100u);
    std::size_t rowCount = 0, plainCount = 0;
    const SeamRow* rows = SeamCensus(&rowCount);
    const char* const* plain = SeamCensusNotSeams(&plainCount);
    std::set<std::string> known;
    for (std::size_t i = 0; i < rowCount; ++i) known.insert(SetterOf(rows[i].name));
    const std::set<std::string> notSeams(plain, plain + plainCount);
    for (const auto& [name, header] : exposers)
        EXPECT_TRUE(known.count(name) || notSeams.count(name))
            << name << " (" << header << ") stores or hands out a hook but has no row in the seam census "
            << "(app/seam_census.cpp): install it at start-up and give it an installed row, or a waiting row "
               "naming the later issue, or a value row; or list it among the functions that are no seams";
}

// Every waiting row names the later issue it waits for by that issue's title.
TEST(SeamCensus, EveryWaitingRowNamesALaterIssue) {
    std::size_t count = 0, issueCount = 0;
    const SeamRow* rows = SeamCensus(&count);
    const char* const* issues = SeamCensusLaterIssues(&issueCount);
    ASSERT_GT(issueCount, 0u);
    int waiting = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (rows[i].state != SeamState::kWaiting) continue;
        ++waiting;
        bool named = false;
        for (std::size_t k = 0; k < issueCount && !named; ++k)
            named = std::strncmp(rows[i].note, issues[k], std::strlen(issues[k])) == 0;
        EXPECT_TRUE(named) << rows[i].name << ": its note \"" << rows[i].note
                           << "\" does not begin with the title of a later issue (SeamCensusLaterIssues)";
    }
    EXPECT_GT(waiting, 0);
}

TEST(SeamCensus, TheRowsOfTheProgramsWiringAreThere) {
    // The seams the program installs at start-up, a record member, and a seam waiting for its subsystem.
    const struct {
        const char* name;
        SeamState state;
    } cases[] = {
        {"MarkerIndexInstall", SeamState::kInstalled},
        {"SnapObjectEntityHookSet", SeamState::kInstalled},
        {"LinetypeElementSeamSet", SeamState::kInstalled},
        {"HeaderLegacyHooks.textStyleEntry", SeamState::kInstalled},
        {"KernelSessionEndHookSet", SeamState::kInstalled},
        {"DimensionServices.pictureRebuild", SeamState::kInstalled},
        {"DimPictureHooks.linesConvert", SeamState::kWaiting},
        {"FatalReporterSet", SeamState::kInstalled},
        // Hook storage reached by other names than ...Set and ...Install.
        {"FilerSetCurrentCodePageHook", SeamState::kInstalled},
        {"FatalSideCleanupsSet.outputDevicesReleaseAll", SeamState::kInstalled},
        {"FatalSideCleanupsSet.deviceFinalRelease", SeamState::kWaiting},
        {"DbObjectSetUndoEnabledHook", SeamState::kInstalled},
        {"ScreenMenuOutputGet", SeamState::kWaiting},
        {"IdleHooksGet", SeamState::kWaiting},
        {"DeviceLinkEntryGet", SeamState::kWaiting},
        {"DeviceLinkHooksGet", SeamState::kWaiting},
        {"FrameFileDialogRunnerGet", SeamState::kWaiting},
        {"InterpreterPollClock", SeamState::kValue},
        // Only a test installs it: the program's window host installs QtWindowLayerInstall.
        {"QtInputLayerInstall", SeamState::kValue},
    };
    for (const auto& c : cases) {
        const SeamRow* row = SeamCensusFind(c.name);
        ASSERT_NE(nullptr, row) << c.name;
        EXPECT_EQ(c.state, row->state) << c.name;
    }
    EXPECT_EQ(nullptr, SeamCensusFind("NoSuchHookSet"));
    EXPECT_EQ(nullptr, SeamCensusFind(nullptr));
}

// The session's code page is the filers' current one: a new drawing's header and filed texts take it.
TEST(SeamCensus, ANewDrawingTakesTheSessionsCodePage) {
    const bool opened = !MsgTableLoaded();
    if (opened) {
        ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
    }
    const std::string previous = CodePageSetupName();
    const int session = CodePageByte();
    EXPECT_EQ(session, FilerCurrentCodePage());
    // Another listed code page made the session's (its tables need not load) is the one a drawing made now
    // carries.
    const int otherIndex = session == 2 ? 3 : 2;
    const char* other = MsgNameAt(otherIndex);
    ASSERT_TRUE(other && *other);
    CodePageSetup(other, nullptr);
    EXPECT_EQ(otherIndex, CodePageByte());
    EXPECT_EQ(otherIndex, FilerCurrentCodePage());
    auto* database = new ApiDatabase(0);
    const HeaderVars* header = DatabaseImplOf(database)->HeaderVariables();
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(otherIndex, header->codePage);
    delete database;
    CodePageSetup(previous.empty() ? "-" : previous.c_str(), nullptr);
    EXPECT_EQ(session, FilerCurrentCodePage());
    if (opened) MsgTableClose(0);
}

}  // namespace seam_census_test
}  // namespace drafter
