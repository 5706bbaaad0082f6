// Block insertion through the real command loop on real drawings: drawings and binary exchange files
// inserted as blocks, attribute values asked (with the verify pass) and answered in the script, a block
// inserted by name, redefined from a file, made by name at a point, and exploded; saved, reopened and
// checked. Beside them: the name check, the marker search, cancels at every attribute prompt, the request
// setting off, a part that cannot take the reference's transform (it stays in the reference), and the
// fatal kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/exchange/exchange_binary.h"
#include "commands/modify/insert_support.h"
#include "database/tables/header_vars.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/ext_data_list.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "foundation/memory.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace insert_support_test {

constexpr double kTol = 1e-9;

struct Line {
    Point3 a, b;
};
// Tag and value are copies, so they stay valid after the entity reader has moved on to the next
// record. The rotation is in radians.
struct Attribute {
    std::string tag, value;
    Point3 at;
    double height = 0, rotation = 0;
    std::int16_t flags = 0;
};
// What model space holds.
struct Seen {
    std::vector<Line> lines;
    std::vector<Attribute> attributes;
    std::vector<std::string> definitions;  // attribute definition tags
    std::vector<std::string> references;   // block names of the references
    std::vector<Point3> referencePoints;
    int circles = 0;
    int markerFound = -1;
    // Look does not fill this. The undo test's probe sets it after Look has run, because Look
    // starts by replacing the whole of g_seen.
    std::string lastName;  // the last inserted name
};
// The result of the last Look. It is replaced whole at each TIME, so a run without TIME leaves the
// former run's result here. A test that needs more than one state from a single run has to copy it
// in between, as the undo test does.
Seen g_seen;

// A fetch that fails gives an empty name. A reference to a block that is not in the table then
// shows up as "" in the compared list of names, and the reading loop goes on.
std::string BlockNameOf(int index) {
    LegacyTableEntry entry{};
    if (LegacyTableFetch(LegacyTableHandleOf(kLegacyTableBlock), index, &entry) != 0) return "";
    return entry.name;
}

// The probe that takes the place of the TIME command: it walks the entities and sorts them into
// g_seen. The vectors keep the reader's order, and the tests rely on that when they index them.
// Attributes go into one flat list that does not say which reference they follow.
int Look(const char*) {
    g_seen = Seen{};
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        // A reference to the one shared current record, which the next read fills again. Whatever
        // is needed later must be copied out before then.
        const LegacyEntityRecord& r = EntityRecord();
        switch (r.TypeCode) {
            case kTypeCodeLine:
                g_seen.lines.push_back({r.P1, r.P2});
                break;
            case kTypeCodeCircle:
                ++g_seen.circles;
                break;
            case kTypeCodeAttribute:
                // Both texts may be null in the record, and a std::string must not be built from a
                // null pointer, so null becomes "".
                g_seen.attributes.push_back({r.TagString ? r.TagString : "", r.TextString ? r.TextString : "",
                                             r.TextPoint, r.TextHeight, r.Rotation, r.AttributeFlags});
                break;
            case kTypeCodeAttributeDef:
                g_seen.definitions.push_back(r.TagString ? r.TagString : "");
                break;
            case kTypeCodeBlockRef:
                // The record holds just a table index. The name is looked up now, while the
                // session and its block table are still there, because the tests compare after the
                // run has ended.
                g_seen.references.push_back(BlockNameOf(r.BlockIndex));
                g_seen.referencePoints.push_back(r.P1);
                break;
            default:
                break;
        }
    }
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

// Carries a number from a probe, which runs inside the session, to the test body, which checks it
// after Run has returned.
int g_probeResult = 0;

// The tests read a negative result as "no such block". It searches the table of the open drawing,
// so it has to be called from a probe while a session runs. The entry it fetches is thrown away.
int BlockIndexOfName(const char* name) {
    LegacyTableEntry entry{};
    return TableLookupByNameInTables(LegacyTableHandleOf(kLegacyTableBlock), name, &entry);
}

// Tells whether the line is there, not how often, so the tests put a check of the number of lines
// beside it. Only x and y are compared, to within 1e-6.
bool HasLine(const Seen& s, double x1, double y1, double x2, double y2) {
    for (const Line& l : s.lines) {
        const bool same = std::fabs(l.a.x - x1) < 1e-6 && std::fabs(l.a.y - y1) < 1e-6 &&
                          std::fabs(l.b.x - x2) < 1e-6 && std::fabs(l.b.y - y2) < 1e-6;
        // The stored direction does not matter: asked for (0, 50)-(2, 50), a line stored as (2,
        // 50)-(0, 50) also matches.
        const bool reversed = std::fabs(l.a.x - x2) < 1e-6 && std::fabs(l.a.y - y2) < 1e-6 &&
                              std::fabs(l.b.x - x1) < 1e-6 && std::fabs(l.b.y - y1) < 1e-6;
        if (same || reversed) return true;
    }
    return false;
}

// ATTDEF: ROOM (asked), OWNER (asked and verified), KIND (constant), a line under them.
constexpr const char* kTagScript =
    "ATTDEF\n\nROOM\nRoom number\n100\n0,0\n0.5\n0\n"
    "ATTDEF\nV\n\nOWNER\nOwner\nnobody\n0,1\n0.5\n0\n"
    "ATTDEF\nV\nC\n\nKIND\noffice\n0,2\n0.5\n0\n"
    "LINE\n0,0\n2,0\n\n"
    "END\n";

// The usual path of a test: Drawing makes the files to insert, Run drives the commands on a plan
// drawing, and Reopen loads the saved plan again and fills g_seen. Between two runs there must be
// a SessionLoopReset. Drawing does it after its run and Reopen before its own, so a further Run
// after Reopen needs one written out.
class InsertSupportTest : public HeadlessSession {
protected:
    // The base class is set up first, then TIME is given to Look. From there on the word TIME in a
    // script takes a picture of the drawing at that point.
    void SetUp() override {
        HeadlessSession::SetUp();
        Probe(kCmdTime, &Look);
    }

    // A drawing made by a script through the command loop, saved by its END.
    std::string Drawing(const std::string& name, const std::string& script) {
        const std::string path = MakeDrawing(name);
        // EXPECT and not ASSERT, because ASSERT_* needs a function that returns void. A script
        // that fails is reported here, and the test goes on with the path.
        EXPECT_EQ(0, Run(path, Script(script, name + "_make"))) << Output();
        SessionLoopReset();
        return path;
    }
    // The binary exchange file: base point (1, 1), one line (1, 1)-(3, 1).
    std::string StripFile() {
        // The base point differs from the origin on purpose of the check: inserted at (0, 50), the
        // line must come out as (0, 50)-(2, 50). If the base point were ignored it would be (1,
        // 51)-(3, 51).
        ExchangeBinaryWriter w;
        w.Base(1, 1);
        w.Line(1, 1, 3, 1);
        w.End();
        const std::string path = Path("strip.dfe");
        EXPECT_TRUE(w.Save(path));
        return path;
    }
    // Shows what was really saved, since the drawing is read from its file again. The ASSERT
    // inside leaves this helper but not the calling test, which then goes on with the g_seen it
    // had.
    void Reopen(const std::string& plan) {
        SessionLoopReset();
        ASSERT_EQ(0, Run(plan, Script("TIME\nQUIT\n", "look"))) << Output();
    }
};

// ---- End to end
// --------------------------------------------------------------------------------------------

TEST_F(InsertSupportTest, DrawingAndExchangeFilesAndAttributesInsertedThenExplodedSurviveTheReopen) {
    // PART is one line of length 4 along x, so that its scale and its turn can both be read from
    // the end point after the explode.
    Drawing("part", "LINE\n0,0\n4,0\n\nEND\n");
    Drawing("tag", kTagScript);
    StripFile();
    const std::string plan = MakeDrawing("plan");
    // The answers after INSERT are the name, the point, the X scale, the Y scale and the rotation;
    // an empty line takes the default. Attribute values follow, then the verify answers. The
    // second TAG has six empty lines: three for scales and rotation, then ROOM, OWNER and OWNER
    // again.
    const std::string inserts =
        // The drawing as block PART at (10, 0), scale 2, turned a quarter.
        "INSERT\npart.dfd\n10,0\n2\n\n90\n"
        // The exchange file as block STRIP at (0, 50): its base point (1, 1) lands there.
        "INSERT\nstrip.dfe\n0,50\n\n\n\n"
        // TAG with its attributes: ROOM and OWNER asked, OWNER verified (changed), KIND constant.
        "INSERT\ntag\n10,20\n\n\n\nA-101\nKim\nLee\n"
        // TAG again by name: the defaults taken, the verify accepted.
        "INSERT\nTAG\n30,20\n\n\n\n\n\n\n"
        "END\n";
    ASSERT_EQ(0, Run(plan, Script(inserts))) << Output();
    EXPECT_TRUE(Has(Output(), "Enter attribute values")) << Output();
    EXPECT_TRUE(Has(Output(), "Verify attribute values")) << Output();
    EXPECT_TRUE(Has(Output(), "Room number <100>: ")) << Output();
    EXPECT_TRUE(Has(Output(), "Owner <Kim>: ")) << "the verify pass offers the value given";

    Reopen(plan);
    EXPECT_EQ((std::vector<std::string>{"PART", "STRIP", "TAG", "TAG"}), g_seen.references);
    // Two TAG references with two attributes each. The constant KIND makes no attribute, otherwise
    // there would be 6.
    ASSERT_EQ(4u, g_seen.attributes.size());
    EXPECT_EQ("ROOM", g_seen.attributes[0].tag);
    EXPECT_EQ("A-101", g_seen.attributes[0].value);
    EXPECT_EQ("OWNER", g_seen.attributes[1].tag);
    EXPECT_EQ("Lee", g_seen.attributes[1].value);
    // The second TAG took the defaults from the definitions. The values typed for the first TAG,
    // A-101 and Lee, did not become new defaults.
    EXPECT_EQ("100", g_seen.attributes[2].value);
    EXPECT_EQ("nobody", g_seen.attributes[3].value);
    // Placed by the insertion: OWNER's definition at (0, 1) lands at (10, 21).
    EXPECT_NEAR(10.0, g_seen.attributes[1].at.x, 1e-6);
    EXPECT_NEAR(21.0, g_seen.attributes[1].at.y, 1e-6);
    EXPECT_TRUE(g_seen.lines.empty()) << "every line is inside a block";

    SessionLoopReset();
    // EXPLODE works on the saved drawing in a session of its own, so it meets references and
    // attributes that were loaded from the file.
    ASSERT_EQ(0, Run(plan, Script("EXPLODE\nALL\n\nEND\n", "explode"))) << Output();
    EXPECT_TRUE(Has(Output(), "4 block references exploded.")) << Output();
    Reopen(plan);
    EXPECT_TRUE(g_seen.references.empty());
    EXPECT_TRUE(g_seen.attributes.empty()) << "the attributes go with their reference";
    // One line from each reference: PART, STRIP and the two TAGs.
    EXPECT_EQ(4u, g_seen.lines.size());
    // The end point (4, 0) is scaled to (8, 0), turned by 90 degrees to (0, 8) and moved by (10,
    // 0) to (10, 8).
    EXPECT_TRUE(HasLine(g_seen, 10, 0, 10, 8)) << "scaled 2 and turned a quarter";
    EXPECT_TRUE(HasLine(g_seen, 0, 50, 2, 50)) << "the exchange file's base point at the insertion point";
    EXPECT_TRUE(HasLine(g_seen, 10, 20, 12, 20));
    EXPECT_TRUE(HasLine(g_seen, 30, 20, 32, 20));
    // TAG holds three definitions and was inserted twice. KIND counts here, although it made no
    // attribute.
    EXPECT_EQ(6u, g_seen.definitions.size()) << "the definitions come out as definitions";
}

// The first reference comes from the file, the second is placed by name, and the third answer,
// PART=other.dfd, gives the block new contents. Exploding the three afterwards shows what each of
// them now refers to.
TEST_F(InsertSupportTest, ARedefinitionFromAFileShowsInEveryReference) {
    Drawing("part", "LINE\n0,0\n4,0\n\nEND\n");
    Drawing("other", "LINE\n0,0\n0,3\n\nEND\n");
    const std::string plan = MakeDrawing("plan");
    struct Case {
        const char* name;
        int echo;
        bool reported;
    };
    const Case cases[] = {{"echo 0: reported", 0, true}, {"echo 2: quiet", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A drawing of its own for each case, so that the second case also starts without a block
        // PART and its first INSERT really reads the file.
        const std::string made = MakeDrawing(std::string("plan") + std::to_string(c.echo));
        // The echo level is set from inside the session, and FILL stands first in the script so
        // that it holds before the first INSERT. The probe keeps a reference to c: the later runs
        // of this turn have no FILL, and the next turn installs its own probe.
        Probe(kCmdFill, [&c](const char*) {
            HeaderLegacyHooksGet().copy->values[kHeaderPosEchoLevel] = c.echo;
            return kCommandDone;
        });
        ASSERT_EQ(0, Run(made, Script("FILL\nINSERT\npart.dfd\n0,0\n\n\n\nINSERT\nPART\n5,5\n\n\n\n"
                                      "INSERT\nPART=other.dfd\n9,9\n\n\n\nEND\n",
                                      "redefine")))
            << Output();
        EXPECT_EQ(c.reported, Has(Output(), "Block PART redefined.")) << Output();
        Reopen(made);
        // The name before the equals sign is the block's name. The file other.dfd leaves no
        // reference named OTHER.
        EXPECT_EQ((std::vector<std::string>{"PART", "PART", "PART"}), g_seen.references);
        SessionLoopReset();
        ASSERT_EQ(0, Run(made, Script("EXPLODE\nALL\n\nEND\n", "explode"))) << Output();
        Reopen(made);
        // One line per reference: the old contents are replaced, not added to.
        ASSERT_EQ(3u, g_seen.lines.size());
        EXPECT_TRUE(HasLine(g_seen, 0, 0, 0, 3)) << "the first reference shows the new contents";
        // OTHER's line (0, 0)-(0, 3) moved by the second insertion point, (5, 5). With the old
        // contents it would run to (9, 5).
        EXPECT_TRUE(HasLine(g_seen, 5, 5, 5, 8));
        EXPECT_TRUE(HasLine(g_seen, 9, 9, 9, 12));
        SessionLoopReset();
    }
    (void)plan;
}

// A damaged or foreign file is refused with a message and leaves no block and no reference behind.
TEST_F(InsertSupportTest, ADamagedFileIsRefusedAndLeavesNothingBehind) {
    struct Case {
        const char* name;
        const char* file;
        // A std::string with its own length, because the bytes of a drawing may contain zeros,
        // which would end a C string early.
        std::string bytes;
        const char* message;
    };
    ExchangeBinaryWriter cut;
    cut.Line(0, 0, 1, 1);
    std::string cutBytes = cut.Data();
    cutBytes.resize(cutBytes.size() - 4);  // ends inside the line record
    // A drawing with an entity record that cannot be read (found by the insert_file fuzz target; its first
    // byte chose the kind).
    std::ifstream fault(std::string(DRAFTER_SOURCE_DIR) + "/fuzz/corpus/insert_file/fault-unread-entity",
                        std::ios::binary);
    // Reads the whole file. One that cannot be opened gives an empty string and is caught by the
    // check that follows.
    const std::string faultBytes((std::istreambuf_iterator<char>(fault)), std::istreambuf_iterator<char>());
    // The table below drops the first byte with substr(1), which throws on an empty string, so the
    // length has to be checked before.
    ASSERT_GT(faultBytes.size(), 1u);
    const Case cases[] = {
        {"a drawing with a record that cannot be read", "hole.dfd", faultBytes.substr(1),
         "is damaged and is not inserted"},
        {"text in a drawing file", "junk.dfd", std::string("not a drawing at all\n", 21),
         "cannot be read as a drawing"},
        {"an empty drawing file", "empty.dfd", "", "cannot be read as a drawing"},
        {"a foreign exchange header", "alien.dfe", std::string(40, 'x'), "Not a binary exchange file"},
        {"an exchange file cut short", "cut.dfe", cutBytes, "binary exchange file failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The stream lives in a block of its own: leaving the block closes it, and the bytes
            // are in the file before INSERT opens it.
            std::ofstream out(Path(c.file), std::ios::binary);
            out << c.bytes;
        }
        const std::string plan = MakeDrawing("plan");
        // The line drawn first is what the drawing must still hold after the refusal.
        Run(plan, "", std::string("LINE\n0,0\n1,0\n\nINSERT\n") + c.file + "\nTIME\nQUIT\n");
        // One call of TIME shows that the refused INSERT went back to the command prompt. Had it
        // gone on asking, TIME would have been taken as an answer and g_seen would be left from an
        // earlier run.
        ASSERT_EQ(1, ProbeCalls(kCmdTime)) << Output();
        EXPECT_TRUE(Has(Output(), c.message)) << Output();
        EXPECT_TRUE(g_seen.references.empty()) << Output();
        EXPECT_EQ(1u, g_seen.lines.size()) << "the drawing keeps what it had";
        // An empty list of references does not show that the block table is unchanged: a block
        // could stay behind with nothing referring to it. So a second run asks the table itself,
        // from a probe on FILL.
        Probe(kCmdFill, [](const char*) {
            // The names the files would give their blocks, as in junk.dfd and JUNK. One probe
            // looks for the names of the five cases at once and answers 1 if none of them is
            // there.
            g_probeResult = BlockIndexOfName("JUNK") < 0 && BlockIndexOfName("EMPTY") < 0 &&
                                    BlockIndexOfName("HOLE") < 0 && BlockIndexOfName("ALIEN") < 0 &&
                                    BlockIndexOfName("CUT") < 0
                                ? 1
                                : 0;
            return kCommandDone;
        });
        SessionLoopReset();
        Run(plan, "", std::string("LINE\n0,0\n1,0\n\nINSERT\n") + c.file + "\nFILL\nQUIT\n");
        EXPECT_EQ(1, g_probeResult) << "no block of the file's name stays";
        SessionLoopReset();
        // Installed afresh for the next case, which again expects exactly one call of TIME.
        Probe(kCmdTime, &Look);
    }
}

// The argument of each call to the font loader, in order. The length therefore tells how often it
// was called.
std::vector<int> g_fontLoads;

// The fonts seam: every style after an exchange file, none after a drawing that brings no new style, none
// when an existing block is placed.
TEST_F(InsertSupportTest, TheFontsOfTheStylesAFileBringsAreLoaded) {
    Drawing("part", "LINE\n0,0\n4,0\n\nEND\n");
    StripFile();
    const std::string plan = MakeDrawing("plan");
    g_fontLoads.clear();
    // Puts a recorder in place of the installed loader and keeps that loader. It must be put back
    // after the run, because the setting is not tied to this test.
    const InsertFontsLoadFn installed = InsertFontsLoadSet([](int first) {
        g_fontLoads.push_back(first);
        return 0;
    });
    EXPECT_NE(nullptr, installed) << "the program's start-up installs the fonts seam";
    Run(plan,
        Script("INSERT\nstrip.dfe\n0,0\n\n\n\nINSERT\npart\n0,0\n\n\n\nINSERT\nSTRIP\n1,1\n\n\n\nQUIT\n"));
    InsertFontsLoadSet(installed);
    // Three inserts, one call. The 0 comes from strip.dfe: load from the first style on. The
    // drawing part brings no new style, and STRIP by name reads no file.
    EXPECT_EQ((std::vector<int>{0}), g_fontLoads) << Output();
}

// ---- Attribute values ----------------------------------------------------------------------------------

// A cancel at any attribute question (pass 1 or the verify pass) discards the reference and whatever
// attributes it had; nothing else changes.
TEST_F(InsertSupportTest, ACancelAtAnAttributeQuestionDiscardsTheReference) {
    Drawing("tag", kTagScript);
    struct Case {
        const char* keys;
        const char* reached;  // the last question asked
    };
    // \x03 is the cancel. In the first three rows three empty lines answer scales and rotation, so
    // the cancel meets ROOM, then OWNER after the value A, then the verify pass after A and B. The
    // last two rows cancel before there is a reference at all.
    const Case cases[] = {
        {"INSERT\ntag\n1,1\n\n\n\n\x03", "Room number <100>: "},
        {"INSERT\ntag\n1,1\n\n\n\nA\n\x03", "Owner <nobody>: "},
        {"INSERT\ntag\n1,1\n\n\n\nA\nB\n\x03", "Verify attribute values"},
        {"INSERT\ntag\n\x03", "Insertion point"},
        {"INSERT\n\x03", "Block name or file"},
    };
    for (const Case& c : cases) {
        const char* keys = c.keys;
        SCOPED_TRACE(keys);
        const std::string plan = MakeDrawing("plan");
        // TIME follows the cancel directly. It runs as a command only if the cancel ended INSERT
        // completely and did not just leave the one question.
        Run(plan, "", std::string("LINE\n0,0\n1,0\n\n") + keys + "TIME\nQUIT\n");
        ASSERT_EQ(1, ProbeCalls(kCmdTime)) << Output();
        EXPECT_TRUE(Has(Output(), c.reached)) << Output();
        EXPECT_TRUE(g_seen.references.empty()) << Output();
        EXPECT_TRUE(g_seen.attributes.empty()) << Output();
        // The line drawn before INSERT: the cancel takes back the reference, not the work done
        // before it.
        EXPECT_EQ(1u, g_seen.lines.size());
        SessionLoopReset();
        Probe(kCmdTime, &Look);
    }
}

// The script holds no attribute answers: TIME comes right after the three empty lines for scales
// and rotation. If an attribute were asked all the same, it would swallow the word TIME as its
// value.
TEST_F(InsertSupportTest, WithTheRequestSettingOffEveryAttributeTakesItsDefault) {
    Drawing("tag", kTagScript);
    const std::string plan = MakeDrawing("plan");
    Probe(kCmdFill, [](const char*) {
        // Changed in the session's own header values by a probe, so FILL has to come before INSERT
        // in the script.
        HeaderLegacyHooksGet().copy->values[kHeaderPosAttributeRequest] = 0;
        return kCommandDone;
    });
    ASSERT_EQ(0, Run(plan, Script("FILL\nINSERT\ntag\n3,4\n\n\n\nTIME\nEND\n"))) << Output();
    EXPECT_FALSE(Has(Output(), "Enter attribute values")) << Output();
    EXPECT_FALSE(Has(Output(), "Verify attribute values")) << Output();
    // ROOM and OWNER are still made, with their default values. Without questions there are still
    // attributes.
    ASSERT_EQ(2u, g_seen.attributes.size());
    EXPECT_EQ("100", g_seen.attributes[0].value);
    EXPECT_EQ("nobody", g_seen.attributes[1].value);
    // OWNER has the verify flag, but with the setting off it is not counted, as the verify pass
    // does not take place.
    EXPECT_EQ(0, InsertLastOutcome().verified);
}

// The verify buffer starts with room for 16 bytes (two pairs) and grows by 32: five verified definitions
// are all asked again, in order, and a preset one is never asked.
TEST_F(InsertSupportTest, EveryVerifiedDefinitionIsAskedAgainAndPresetOnesNever) {
    // The V answered for A1 stays in force for the definitions after it: A2 to A5 answer no mode
    // at all, and they are still among the five verified ones.
    std::string script = "ATTDEF\nV\n\nA1\nP1\nd1\n0,0\n0.5\n0\n";
    // For i = 2 this makes tag A2 with prompt P2 and default d2 at (0, 2).
    for (int i = 2; i <= 5; ++i)
        script += "ATTDEF\n\nA" + std::to_string(i) + "\nP" + std::to_string(i) + "\nd" + std::to_string(i) +
                  "\n0," + std::to_string(i) + "\n0.5\n0\n";
    script += "ATTDEF\nV\nP\n\nPRE\nPreset\nfixed\n0,9\n0.5\n0\nEND\n";
    Drawing("five", script);
    const std::string plan = MakeDrawing("plan");
    // v1 to v5 answer the first pass. The verify pass then gets empty, empty, w3, empty, empty: an
    // empty line keeps the value given, and w3 replaces v3. Were the preset definition asked too,
    // the answers would shift and TIME would be used up.
    ASSERT_EQ(0, Run(plan, Script("INSERT\nfive\n0,0\n\n\n\nv1\nv2\nv3\nv4\nv5\n\n\nw3\n\n\nTIME\nEND\n")))
        << Output();
    EXPECT_EQ(5, InsertLastOutcome().verified) << Output();
    EXPECT_FALSE(Has(Output(), "Preset <")) << "a preset definition is not asked";
    // The five that were asked and the preset one, which is made with its default "fixed" although
    // nobody was asked for it.
    ASSERT_EQ(6u, g_seen.attributes.size());
    const std::vector<std::string> want = {"v1", "v2", "w3", "v4", "v5", "fixed"};
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(want[i], g_seen.attributes[i].value) << i;
}

// Attributes asked on the command line and in the attribute dialog are made alike: their height scaled and
// their angle turned with the reference, placed by it, without the definition's verify flag.
TEST_F(InsertSupportTest, AttributesTakeTheReferencesScaleAndRotationHoweverTheyAreAsked) {
    Drawing("tag", kTagScript);
    // Both rows give the same two values. On the command line the third, empty answer accepts Kim
    // in the verify pass; in the dialog the values are given by field, value_1 and value_2.
    const struct {
        const char* name;
        int dialog;
        const char* answers;
    } cases[] = {
        {"asked on the command line", 0, "A-1\nKim\n\n"},
        {"asked in the dialog", 1, "value_1=A-1\nvalue_2=Kim\n\n"},
    };
    // Static, so that the probe below can read it without a capture. It is read when FILL runs, so
    // one probe serves both cases as long as the value is set before Run.
    static int dialog = 0;
    Probe(kCmdFill, [](const char*) {
        HeaderLegacyHooksGet().copy->values[kHeaderPosAttributeDialog] = static_cast<std::int16_t>(dialog);
        return kCommandDone;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialog = c.dialog;
        // Needed at the top of the loop because the turn before ended with Reopen, which leaves a
        // finished session behind.
        SessionLoopReset();
        const std::string plan = MakeDrawing(std::string("plan") + std::to_string(c.dialog));
        ASSERT_EQ(0,
                  Run(plan, Script(std::string("FILL\nINSERT\ntag\n3,4\n2\n\n90\n") + c.answers + "END\n")))
            << Output();
        Reopen(plan);
        ASSERT_EQ(2u, g_seen.attributes.size()) << Output();
        for (const Attribute& a : g_seen.attributes) {
            SCOPED_TRACE(a.tag);
            // The definitions are 0.5 high and the reference is scaled by 2.
            EXPECT_NEAR(1.0, a.height, kTol);
            // The script answers the rotation in degrees, 90, while the record holds radians.
            EXPECT_NEAR(M_PI / 2, a.rotation, 1e-9);
            // OWNER is the one that matters here: its definition carries the verify flag, which
            // tells how to ask and must not be copied to the attribute. Only this bit is tested;
            // other flags are left open.
            EXPECT_EQ(0, a.flags & kInsertFlagVerify);
        }
        EXPECT_EQ("A-1", g_seen.attributes[0].value);
        EXPECT_EQ("Kim", g_seen.attributes[1].value);
        // ROOM's point (0, 0) in the block is the insertion point.
        EXPECT_NEAR(3.0, g_seen.attributes[0].at.x, kTol);
        EXPECT_NEAR(4.0, g_seen.attributes[0].at.y, kTol);
    }
}

// ---- The name check and references by name -------------------------------------------------------------

InsertTarget g_target;
// Passes the answer under test to the probe, which takes no captures.
std::string g_answer;

// The check answers 1 when there is something to insert, 0 for a name that leads to no block or
// usable file, and -1 for an empty or blank answer. The mode then tells whether a block is made
// from the file, made anew from it, or just placed as it is.
TEST_F(InsertSupportTest, TheNameCheckTellsBlocksFilesAndRedefinitions) {
    Drawing("part", "LINE\n0,0\n4,0\n\nEND\n");
    StripFile();
    struct Case {
        const char* answer;
        int result;
        const char* block;
        const char* file;
        int exchange;
        int mode;
    };
    // Without an extension the check finds the file itself: "part" gives part.dfd and "strip"
    // gives strip.dfe. Once block PART exists, "part.dfd" names no file any more and the block is
    // placed; reading the file again takes the form PART=part.dfd. B@D is refused for its name,
    // although the file exists.
    const Case cases[] = {
        {"", -1, "", "", 0, kInsertModeNone},
        {"   ", -1, "", "", 0, kInsertModeNone},
        {"part.dfd", 1, "PART", "part.dfd", 0, kInsertModeNew},
        {"part", 1, "PART", "part.dfd", 0, kInsertModeNew},
        {"strip.dfe", 1, "STRIP", "strip.dfe", 1, kInsertModeNew},
        {"strip", 1, "STRIP", "strip.dfe", 1, kInsertModeNew},
        {"BOX=part.dfd", 1, "BOX", "part.dfd", 0, kInsertModeNew},
        {"missing.dfd", 0, "MISSING", "", 0, kInsertModeNone},
        {"B@D=part.dfd", 0, "B@D", "", 0, kInsertModeNone},
        // With block PART in the drawing (made by the probe's first insert).
        {"PART", 1, "PART", "", 0, kInsertModeNone},
        {"part.dfd", 1, "PART", "", 0, kInsertModeNone},
        {"PART=part.dfd", 1, "PART", "part.dfd", 0, kInsertModeRedefine},
    };
    const std::string plan = MakeDrawing("plan");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.answer);
        g_answer = c.answer;
        Probe(kCmdFill, [](const char*) {
            // Called from a probe because the answer depends on the blocks of the open drawing.
            g_probeResult = InsertNameCheck(g_answer.c_str(), &g_target);
            return kCommandDone;
        });
        // Rows 0 to 8 need a drawing without PART, rows 9 to 11 one with it. A row added further
        // up moves this limit.
        const bool withPart = i >= 9;
        const std::string keys = std::string(withPart ? "INSERT\npart\n0,0\n\n\n\n" : "") + "FILL\nQUIT\n";
        Run(plan, Script(keys, "check"));
        EXPECT_EQ(c.result, g_probeResult) << Output();
        // For 0 and -1 only the result is compared. The other columns of those rows are not
        // tested, so they should not be read as a rule.
        if (c.result == 1) {
            EXPECT_EQ(c.block, g_target.block);
            EXPECT_EQ(c.file, g_target.file);
            EXPECT_EQ(c.exchange, g_target.exchange);
            EXPECT_EQ(c.mode, g_target.mode);
        }
        SessionLoopReset();
    }
}

ObjectId g_made = kNullObjectId;
ObjectId g_missing = kNullObjectId;

// INSERT with scale 3 comes first, so that block PART exists and a scale other than 1 was used
// last. The probe then makes a second reference by name, without any question to the user.
TEST_F(InsertSupportTest, AReferenceMadeByNameHasUnitScalesAndANameNoBlockHasMakesNothing) {
    Drawing("part", "LINE\n0,0\n4,0\n\nEND\n");
    const std::string plan = MakeDrawing("plan");
    Probe(kCmdFill, [](const char*) {
        // The name is given in lower case and still finds block PART.
        g_made = BlockReferenceCreate(Point3(7, 8, 0), "part");
        g_missing = InsertServiceReference(Point3(1, 1, 0), "NOPE");
        return kCommandDone;
    });
    ASSERT_EQ(0, Run(plan, Script("INSERT\npart\n0,0\n3\n\n\nFILL\nEND\n"))) << Output();
    EXPECT_NE(kNullObjectId, g_made);
    EXPECT_EQ(kNullObjectId, g_missing);
    Reopen(plan);
    // Two and not three: the call with the unknown name left no reference. The one made by name is
    // second, because it was made after the INSERT.
    ASSERT_EQ(2u, g_seen.references.size());
    EXPECT_EQ("PART", g_seen.references[1]);
    EXPECT_NEAR(7.0, g_seen.referencePoints[1].x, kTol);
    EXPECT_NEAR(8.0, g_seen.referencePoints[1].y, kTol);
    SessionLoopReset();
    ASSERT_EQ(0, Run(plan, Script("EXPLODE\nALL\n\nEND\n", "explode"))) << Output();
    Reopen(plan);
    // PART's length of 4 times 3.
    EXPECT_TRUE(HasLine(g_seen, 0, 0, 12, 0)) << "scale 3";
    // From x = 7 to 7 + 4 = 11. The 3 of the INSERT before did not carry over.
    EXPECT_TRUE(HasLine(g_seen, 7, 8, 11, 8)) << "unit scales";
}

// Kind 1 asks for the file itself; what it made becomes the previous selection, which EXPLODE takes.
TEST_F(InsertSupportTest, AFileAskedForBecomesThePreviousSelection) {
    Drawing("part", "LINE\n0,0\n4,0\n\nEND\n");
    const std::string plan = MakeDrawing("plan");
    Probe(kCmdFill, [](const char*) {
        // With no name given, the operation asks its questions itself. The lines after FILL in the
        // script, part.dfd and 0,9 and three empty ones, are its answers.
        g_probeResult = InsertFileOperation(1, nullptr);
        return kCommandDone;
    });
    // P at EXPLODE takes the previous selection. That must be the reference just made at (0, 9),
    // not the one made by the INSERT before it.
    ASSERT_EQ(0, Run(plan, Script("INSERT\npart\n0,0\n\n\n\nFILL\npart.dfd\n0,9\n\n\n\nEXPLODE\nP\n\nEND\n")))
        << Output();
    EXPECT_EQ(1, g_probeResult);
    EXPECT_TRUE(Has(Output(), "1 block references exploded.")) << Output();
    Reopen(plan);
    EXPECT_EQ((std::vector<std::string>{"PART"}), g_seen.references)
        << "the first reference was not selected";
    // PART's line moved by (0, 9), so the exploded reference was the second one.
    EXPECT_TRUE(HasLine(g_seen, 0, 9, 4, 9));
}

// ---- Explode refusals ----------------------------------------------------------------------------------

TEST_F(InsertSupportTest, APartThatCannotTakeTheTransformStaysInTheReference) {
    // One part that can follow a scale differing in x and y, the line, and one that cannot, the
    // circle.
    Drawing("round", "CIRCLE\n0,0\n1\nLINE\n0,0\n1,0\n\nEND\n");
    const std::string plan = MakeDrawing("plan");
    // X scale 2, Y scale 1: a circle cannot be stretched into an ellipse; the line comes out.
    ASSERT_EQ(0, Run(plan, Script("INSERT\nround\n0,0\n2\n1\n\nLINE\n5,5\n6,6\n\nEXPLODE\nALL\n\nEND\n")))
        << Output();
    EXPECT_TRUE(Has(Output(), "1 object could not be exploded")) << Output();
    // ALL also picks the loose line (5, 5)-(6, 6). It is reported and passed over, and does not
    // stop the explode.
    EXPECT_TRUE(Has(Output(), "That is not a block reference.")) << Output();
    // A reference that comes apart only partly is still counted as exploded.
    EXPECT_TRUE(Has(Output(), "1 block references exploded.")) << Output();
    Reopen(plan);
    ASSERT_EQ(1u, g_seen.references.size());
    // rfind with position 0 can match only at the very start, so 0 means that the name begins with
    // *U. The reference that stays no longer points at ROUND, whose line would otherwise show
    // twice.
    EXPECT_EQ(0u, g_seen.references[0].rfind("*U", 0)) << "a new block of the circle alone";
    EXPECT_EQ(0, g_seen.circles) << "no copy of the circle in the drawing";
    // The loose line (5, 5)-(6, 6) and the one from the block, whose end (1, 0) became (2, 0)
    // through the X scale of 2.
    EXPECT_EQ(2u, g_seen.lines.size());
    EXPECT_TRUE(HasLine(g_seen, 0, 0, 2, 0));
}

// ---- The marker on a block record ------------------------------------------------------------------------

ExtDataItem Item(int kind);
// -1 stands for "not asked", which differs from both answers, 0 and 1. If the probe does not run,
// the test fails.
int g_markerBefore = -1;
int g_markerAfter = -1;

// The text is a copy from MemAlloc that goes on to the list together with its item; nothing here
// frees it. The length does not count the ending zero. Str, further down, borrows its text instead
// and is meant for items that are only looked at.
ExtDataItem OwnedText(const char* text) {
    ExtDataItem item{};
    item.Kind = 0;
    const std::size_t n = std::strlen(text);
    item.Value.string.text = static_cast<char*>(MemAlloc(n + 1));
    std::memcpy(item.Value.string.text, text, n + 1);
    item.Value.string.length = static_cast<std::int32_t>(n);
    return item;
}

// Writes the marker's items on the begin marker of block STRIP (made from an exchange file) and asks before
// and after.
int MarkStrip(const char*) {
    const int index = BlockIndexOfName("STRIP");
    ObjectId blockId = kNullObjectId;
    EXPECT_EQ(0, ObjectIdFromIndexSlow(&blockId, index, kLegacyKindBlock, nullptr));
    // BlockRecordHasMarker takes no argument: it finds the block through the index in the shared
    // record, which therefore has to be set before the call.
    EntityRecord().BlockIndex = static_cast<std::int16_t>(index);
    g_markerBefore = BlockRecordHasMarker();
    // The items are put on the block's begin marker, not on the block record. Getting the same id
    // back means no begin marker was found, and nothing may be written then.
    const ObjectId begin = IdThroughOwner(blockId);
    if (begin == blockId || EntityLoadById(begin) != 0) {
        ADD_FAILURE() << "the block's begin marker does not load";
        return kCommandDone;
    }
    // Points into the record just loaded, so the items must be added and committed before
    // something else is loaded there.
    ExtDataList* list = &EntityRecord().ExtData;
    // The five stages of the search in their order, the same as the case "whole" in the table
    // below.
    ExtDataItem items[5] = {Item(1), OwnedText("DRAFTER"), Item(2), Item(70), OwnedText("INSERTED")};
    items[0].Value.index = 0;
    items[2].Value.control = 0;
    // 16 is the lowest level the search accepts; 15 is refused in the table below.
    items[3].Value.int16 = 16;
    for (ExtDataItem& item : items) EXPECT_EQ(0, ExtDataAppend(list, &item));
    // The commit stores the items with the begin marker. Without it the second question, which
    // goes through the block index again, would have nothing new to find.
    EXPECT_EQ(0, CurrentObjectCommit());
    IgnoreResult(CurrentObjectRelease());
    // Set again, because loading the begin marker has filled the shared record with other
    // contents.
    EntityRecord().BlockIndex = static_cast<std::int16_t>(index);
    g_markerAfter = BlockRecordHasMarker();
    return kCommandDone;
}

TEST_F(InsertSupportTest, TheMarkerIsReadFromTheBlockRecordsBeginMarker) {
    StripFile();
    const std::string plan = MakeDrawing("plan");
    Probe(kCmdFill, &MarkStrip);
    // STRIP is made by the INSERT, so FILL must come after it; MarkStrip looks the block up by
    // name.
    ASSERT_EQ(0, Run(plan, Script("INSERT\nstrip.dfe\n0,0\n\n\n\nFILL\nQUIT\n"))) << Output();
    EXPECT_EQ(0, g_markerBefore);
    EXPECT_EQ(1, g_markerAfter) << Output();
}

// ---- Without a session ---------------------------------------------------------------------------------

ExtDataItem Item(int kind) {
    // Cleared first, so a caller needs to set only the value that belongs to its kind.
    ExtDataItem item{};
    item.Kind = static_cast<std::uint8_t>(kind);
    return item;
}
// Borrows the text: the const_cast only satisfies the type of the field. Such an item must not
// reach code that writes to its text or frees it.
ExtDataItem Str(const char* text) {
    ExtDataItem item = Item(0);
    item.Value.string.text = const_cast<char*>(text);
    item.Value.string.length = static_cast<std::int32_t>(std::strlen(text));
    return item;
}
ExtDataItem App(int index) {
    ExtDataItem item = Item(1);
    item.Value.index = static_cast<std::int16_t>(index);
    return item;
}
// 0 opens a group and 1 closes it, as the case "closed before the level" shows.
ExtDataItem Control(int value) {
    ExtDataItem item = Item(2);
    item.Value.control = static_cast<std::uint8_t>(value);
    return item;
}
ExtDataItem Short(int value) {
    ExtDataItem item = Item(70);
    item.Value.int16 = static_cast<std::int16_t>(value);
    return item;
}

// The stages are: application item with index 0, the text DRAFTER, an opening control, a level of
// at least 16, the text INSERTED. Items that do not fit the present stage are passed over, but a
// stage cannot be skipped or met early.
TEST(InsertMarker, TheSearchFollowsItsStagesInOrder) {
    struct Case {
        const char* name;
        std::vector<ExtDataItem> items;
        int found;
    };
    // In "items between stages" the 3 comes before the opening control and does not count; 40
    // meets the level, and the 2 after it does not undo that. With a level of 15 the search still
    // waits for a level when INSERTED comes, so the text is not taken.
    const Case cases[] = {
        {"whole", {App(0), Str("DRAFTER"), Control(0), Short(16), Str("INSERTED")}, 1},
        {"items between stages",
         {App(0), Str("x"), Str("DRAFTER"), Short(3), Control(0), Str("y"), Short(40), Short(2),
          Str("INSERTED")},
         1},
        {"no application item", {Str("DRAFTER"), Control(0), Short(16), Str("INSERTED")}, 0},
        {"another application index", {App(1), Str("DRAFTER"), Control(0), Short(16), Str("INSERTED")}, 0},
        {"another application text", {App(0), Str("OTHER"), Control(0), Short(16), Str("INSERTED")}, 0},
        {"a level below 16", {App(0), Str("DRAFTER"), Control(0), Short(15), Str("INSERTED")}, 0},
        {"closed before the level",
         {App(0), Str("DRAFTER"), Control(0), Control(1), Short(16), Str("INSERTED")},
         0},
        {"no marker text", {App(0), Str("DRAFTER"), Control(0), Short(16), Str("OTHER")}, 0},
        {"the marker before the level", {App(0), Str("DRAFTER"), Control(0), Str("INSERTED"), Short(16)}, 0},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.found, ExtDataItemsHaveMarker(c.items.data(), static_cast<int>(c.items.size())))
            << c.name;
    }
}

// EXPECT_EXIT runs the call in a child process, so the ending does not take the test program
// along. It asks for exit code 1 and for "kind" in the error output. 0 and 3 lie directly on
// either side of the two valid kinds.
TEST(InsertKindDeathTest, AKindOtherThanInsertOrExplodeEndsTheProgram) {
    for (const int kind : {0, 3, -1}) {
        EXPECT_EXIT(InsertKindDispatch(kind), testing::ExitedWithCode(1), "kind") << kind;
    }
}

// One entry per TIME. The four states belong to a single session, and g_seen keeps only the last
// of them.
std::vector<Seen> g_snapshots;

// INSERT is taken back by one UNDO with its reference and attributes; EXPLODE is taken back whole.
TEST_F(InsertSupportTest, InsertAndExplodeAreEachUndoneAsOneStep) {
    Drawing("part", "LINE\n0,0\n4,0\n\nEND\n");
    Drawing("tag", kTagScript);
    const std::string plan = MakeDrawing("plan");
    g_snapshots.clear();
    // Look comes first because it clears g_seen; a name set before it would be lost. The copy is
    // stored last, when the state is complete.
    Probe(kCmdTime, [](const char* argument) {
        Look(argument);
        g_seen.lastName = InsertLastName();
        g_snapshots.push_back(g_seen);
        return kCommandDone;
    });
    // UNDO 2 covers two commands, the TIME just before it and the command under test. The first
    // one thus takes back the INSERT of tag and leaves the INSERT of part, the second takes back
    // the EXPLODE. For tag, a and b answer ROOM and OWNER, and c is the verify answer.
    ASSERT_EQ(0,
              Run(plan, Script("LINE\n0,0\n1,0\n\nINSERT\npart\n0,5\n\n\n\nINSERT\ntag\n0,0\n\n\n\na\nb\nc\n"
                               "TIME\nUNDO\n2\nTIME\nEXPLODE\nALL\n\nTIME\nUNDO\n2\nTIME\nEND\n")))
        << Output();
    ASSERT_EQ(4u, g_snapshots.size());
    EXPECT_EQ((std::vector<std::string>{"PART", "TAG"}), g_snapshots[0].references);
    EXPECT_EQ(2u, g_snapshots[0].attributes.size());
    EXPECT_EQ((std::vector<std::string>{"PART"}), g_snapshots[1].references) << "the last INSERT taken back";
    EXPECT_EQ("TAG", g_snapshots[0].lastName);
    EXPECT_EQ("PART", g_snapshots[1].lastName) << "the last inserted name taken back with it";
    EXPECT_TRUE(g_snapshots[1].attributes.empty());
    EXPECT_TRUE(g_snapshots[2].references.empty());
    // The loose line and PART's line, which came out at (0, 5)-(4, 5).
    EXPECT_EQ(2u, g_snapshots[2].lines.size());
    EXPECT_TRUE(HasLine(g_snapshots[2], 0, 5, 4, 5));
    EXPECT_EQ((std::vector<std::string>{"PART"}), g_snapshots[3].references) << "the explode taken back";
    // Only the loose line: the line that EXPLODE brought out is gone again, and the reference is
    // back in its place.
    EXPECT_EQ(1u, g_snapshots[3].lines.size());
}

}  // namespace insert_support_test
}  // namespace drafter
