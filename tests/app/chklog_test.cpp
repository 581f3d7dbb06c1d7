// The protocol module: slots on their CHLP panels and files, the message
// writer, the deviation check and the result tables, checked in the file's
// Windows-1251 bytes and in the LOG box as the operator sees it.

#include "tests/app/app_test_support.h"
#include "tests/app/full_disk.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/callbacks.h"
#include "app/chklog/chklog.h"
#include "app/t_tk6v/frame.h"
#include "platform/text/cp1251.h"
#include "platform/ui/line_box.h"
#include "platform/ui/operator.h"
#include "platform/ui/ui.h"
#include "resources/t_tk6v.h"

namespace {

namespace fs = std::filesystem;
namespace op = tk6v::ui::op;
using tk6v::apptest::FullDisk;
using tk6v::apptest::utf8;
using tk6v::ui::op::PopupScript;

constexpr int kSlot = 1;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The literals here are UTF-8, while the module takes and writes Windows-1251. Texts are converted
// on the way in, and expected file contents before the comparison.
std::string cp1251(const std::string& utf8Text) {
    return tk6v::text::fromUtf8(utf8Text);
}

// Binary mode keeps the line ends as written. A file that is missing reads as an empty string, so
// tests of absence ask fs::exists() instead.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The LOG box of a panel, one UTF-8 text a line.
std::vector<std::string> logLines(int panel) {
    int count = 0;
    EXPECT_EQ(GetNumTextBoxLines(panel, CHLP_LOG, &count), 0);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        // A message is cut to kChlpMessageSize - 1 characters, so a line of the box that holds one
        // fits here with its terminator.
        char line[kChlpMessageSize] = {};
        EXPECT_EQ(GetTextBoxLine(panel, CHLP_LOG, i, line, sizeof line), 0);
        lines.push_back(utf8(line));
    }
    return lines;
}

std::string panelTitle(int panel) {
    char title[MAX_TEXT_LEN + 1] = {};
    EXPECT_EQ(GetPanelAttribute(panel, ATTR_TITLE, title), 0);
    return utf8(title);
}

int ctrlAttribute(int panel, int control, int attribute) {
    // The -1 stays if the call fails, so that a failure is not mistaken for a plausible attribute
    // value.
    int value = -1;
    EXPECT_EQ(GetCtrlAttribute(panel, control, attribute, &value), 0);
    return value;
}

// A block of n samples of one channel: the first half a, the rest b.
std::vector<double> halves(double a, double b, int n = 100) {
    std::vector<double> block(static_cast<std::size_t>(n), b);
    // With two equal halves the mean lies midway and each sample is one standard deviation from
    // it. For 1.0010 and 1.0014 the mean is 1.0012 and the deviation 0.0002, so no sample stands
    // out as an outlier.
    std::fill(block.begin(), block.begin() + n / 2, a);
    return block;
}

// Gives each test an empty slot table and a directory of its own. The slots are global, so what
// one test leaves in them would otherwise reach the next.
class ChkLog : public tk6v::apptest::AppTest {
protected:
    ChkLog() {
        registerProgramCallbacks();
        RegisterTk6vPanels();
        std::fill(std::begin(chlpSlots), std::end(chlpSlots), ChlpSlot{});
        // The process number keeps test programs that run at the same time out of each other's
        // directory. The directory may remain from a crashed run with the same number, hence the
        // removal before it is created.
        dir_ = fs::temp_directory_path() / ("chklog_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~ChkLog() override {
        // The slots are discarded while the user interface of the base class still exists, and
        // before the directory with their open files is removed.
        for (int slot = 0; slot < kChlpSlots; ++slot)
            DiscardChlp(slot);
        fs::remove_all(dir_);
    }

    fs::path file(const std::string& name = "tk6v.log") const { return dir_ / name; }

    // Opens slot 1 with the title on the file, in `channels` channels.
    void open(const std::string& titleUtf8 = "T", const fs::path& path = {}, int channels = 1) {
        // File names cross the interface in Windows-1251 too.
        const std::string name = cp1251((path.empty() ? file() : path).string());
        // A failed ASSERT leaves open() but not the test that called it, which then goes on with a
        // slot that is not set up.
        ASSERT_EQ(SetupChlp("t_tk6v.uir", kSlot, cp1251(titleUtf8).c_str(), channels, name.c_str()), 0);
    }
    // Read afresh at each call, since a discard or a new opening changes the handle. Tests that
    // need the old panel save its number first.
    int panel() const { return chlpSlots[kSlot].panel; }

    fs::path dir_;
};

// The file takes the message as it is, while the box drops one final line end, because it starts a
// new line for each message anyway. So "abc\n\n" adds two line ends to the file, and "abc" and an
// empty line to the box.
struct LineEndCase {
    const char* name;
    const char* message;
    const char* file;               // what the message adds to the file
    std::vector<std::string> lines; // what it adds to the LOG box
};

// GoogleTest finds this by its name and prints the case's name in a failure instead of the bytes
// of the structure.
void PrintTo(const LineEndCase& c, std::ostream* os) {
    *os << c.name;
}

// An empty message still adds an empty line to the box although the file gains nothing, so the box
// shows the same for "" and "\n".
const LineEndCase kLineEndCases[] = {
    {"OneLineEnd", "abc\n", "abc\n", {"abc"}},
    {"TwoLineEnds", "abc\n\n", "abc\n\n", {"abc", ""}},
    {"NoLineEnd", "abc", "abc", {"abc"}},
    {"InnerLineEnd", "ab\ncd\n", "ab\ncd\n", {"ab", "cd"}},
    {"Empty", "", "", {""}},
    {"OnlyALineEnd", "\n", "\n", {""}},
};

class LineEnds : public ChkLog, public testing::WithParamInterface<LineEndCase> {};

TEST_P(LineEnds, FileGetsTheMessageAndTheBoxLosesOneFinalLineEnd) {
    const LineEndCase& c = GetParam();
    open("T");
    WriteLOG(kSlot, "%s", c.message);
    // Read while the slot is still open: the bytes are already in the file.
    EXPECT_EQ(bytesOf(file()), std::string("T") + c.file);
    // The title has a line of its own in the box, but in the file it has no line end, and the
    // message follows straight after "T".
    std::vector<std::string> expected{"T"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(logLines(panel()), expected);
}

INSTANTIATE_TEST_SUITE_P(WriteLOG, LineEnds, testing::ValuesIn(kLineEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChkLog, TitleOpensTheProtocolAndTheNextMessageContinuesItsLine) {
    open("Протокол поверки мезонина №1");
    WriteLOG(kSlot, "%s", cp1251("                              Диапазон до 1B\n").c_str());
    // The title is written without a line end, so the heading's leading spaces separate the two on
    // the shared line of the file.
    EXPECT_EQ(bytesOf(file()), cp1251("Протокол поверки мезонина №1                              Диапазон до 1B\n"));
    EXPECT_EQ(logLines(panel()), (std::vector<std::string>{"Протокол поверки мезонина №1",
                                                           "                              Диапазон до 1B"}));
}

TEST_F(ChkLog, TitleIsWrittenUnformatted) {
    // Used as a format, this title would make the writer look for arguments that were never
    // passed.
    open("100% и %s");
    EXPECT_EQ(bytesOf(file()), cp1251("100% и %s"));
    EXPECT_EQ(panelTitle(panel()), "100% и %s");
}

TEST_F(ChkLog, FormatsItsArguments) {
    open("T");
    WriteLOG(kSlot, "%d %s %.2f\n", 7, cp1251("Ом").c_str(), 1.005);
    // 1.005 has no exact binary form and the nearest double lies slightly below it, so two
    // decimals give 1.00 and not 1.01.
    EXPECT_EQ(bytesOf(file()), cp1251("T7 Ом 1.00\n"));
}

TEST_F(ChkLog, AMessageLongerThanTheBufferIsCut) {
    open("T");
    const std::string longText(3000, 'x');
    WriteLOG(kSlot, "%s\n", longText.c_str());
    // The cut takes the line end too, as it stood after the 3000 characters. One place of the
    // buffer is left for the terminator.
    EXPECT_EQ(bytesOf(file()), "T" + std::string(kChlpMessageSize - 1, 'x'));
    EXPECT_EQ(logLines(panel()).back(), std::string(kChlpMessageSize - 1, 'x'));
}

TEST_F(ChkLog, ProtocolIsAppendedAcrossDiscardAndSetUp) {
    const fs::path path = file("протокол.log");
    // The temporary stream is closed at the end of this statement, so the old line is in the file
    // before the protocol is opened.
    std::ofstream(path, std::ios::binary) << "old\n";
    open("T1", path);
    WriteLOG(kSlot, "a\n");
    DiscardChlp(kSlot);
    EXPECT_EQ(chlpSlots[kSlot].panel, 0);
    EXPECT_EQ(chlpSlots[kSlot].file, 0);
    open("T1", path);
    WriteLOG(kSlot, "b\n");
    // Each opening writes its title again at the end of the file, and nothing written earlier is
    // replaced.
    EXPECT_EQ(bytesOf(path), "old\nT1a\nT1b\n");
    // A new opening has a new box: only its own messages.
    EXPECT_EQ(logLines(panel()), (std::vector<std::string>{"T1", "b"}));
}

TEST_F(ChkLog, FileThatCannotBeOpenedIsToldOnceThenTheSlotWorksOnScreen) {
    // The parent directory does not exist, and opening a protocol does not create it.
    const fs::path path = dir_ / "missing" / "tk6v.log";
    PopupScript script;
    // The answer has to be prepared before the opening, because the popup waits for the operator
    // inside SetupChlp().
    script.acknowledge();
    open("T", path);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(utf8(script.shown()[0].title), "Ошибка открытия файла протокола.");
    EXPECT_EQ(utf8(script.shown()[0].text), "Сообщения будут выводиться только на экран");
    // -1 marks a slot in use without a file, as distinct from the 0 of a free slot. Writing then
    // skips the file but still fills the box.
    EXPECT_EQ(chlpSlots[kSlot].file, -1);

    WriteLOG(kSlot, "a\n");
    const double block[] = {1, 1, 1, 1};
    const double permErr[] = {0.003};
    DoChlp(kSlot, "h\n", block, 4, 1.0, permErr);
    EXPECT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(logLines(panel()).size(), 7u); // title, a, h, two header lines, result, ""
    EXPECT_FALSE(fs::exists(path));

    // DiscardChlp() sets the slot's panel to 0, so the handle is kept here to ask whether the
    // panel itself is gone. The negative result below means that it no longer exists.
    const int shownPanel = panel();
    DiscardChlp(kSlot);
    EXPECT_EQ(chlpSlots[kSlot].file, 0);
    EXPECT_EQ(chlpSlots[kSlot].panel, 0);
    int visible = 0;
    EXPECT_LT(GetPanelAttribute(shownPanel, ATTR_VISIBLE, &visible), 0);
}

// The path is made by a function because it depends on the fixture's directory, which does not
// exist yet when the table of cases is built.
struct SpecialFileCase {
    const char* name;
    std::function<fs::path(const fs::path& dir)> make;
};

void PrintTo(const SpecialFileCase& c, std::ostream* os) {
    *os << c.name;
}

const SpecialFileCase kSpecialFiles[] = {
    // Written to with nobody reading, a FIFO holds the program once its buffer is full.
    {"Fifo",
     [](const fs::path& dir) {
         const fs::path fifo = dir / "fifo.log";
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         return fifo;
     }},
    {"Device", [](const fs::path&) { return fs::path("/dev/null"); }},
};

class SpecialFiles : public ChkLog, public testing::WithParamInterface<SpecialFileCase> {};

TEST_P(SpecialFiles, AreRefusedLikeAFileThatCannotBeOpened) {
    const fs::path path = GetParam().make(dir_);
    PopupScript script;
    script.acknowledge();
    open("T", path);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(utf8(script.shown()[0].title), "Ошибка открытия файла протокола.");
    EXPECT_EQ(chlpSlots[kSlot].file, -1);
    // Far beyond a pipe's buffer: it would block for good if the file had been taken.
    const std::string block(1000, 'x');
    // 200 messages of 1001 bytes make about 200 kB, while a Linux pipe holds 64 kB by default.
    for (int i = 0; i < 200; ++i)
        WriteLOG(kSlot, "%s\n", block.c_str());
    // The title and the 200 messages, all on screen although there is no file.
    EXPECT_EQ(logLines(panel()).size(), 201u);
}

INSTANTIATE_TEST_SUITE_P(ProtocolFile, SpecialFiles, testing::ValuesIn(kSpecialFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// The file name is copied into a string, so the record does not depend on how long the hook's
// pointer stays valid.
struct ToldFailure {
    int slot;
    std::string fileName;
    int error;
};
// Global because the hook is a plain function, which can carry no state of its own. The fixture
// empties it before each test.
std::vector<ToldFailure> toldFailures;

void recordFailure(int slot, const char* fileName, int error) {
    toldFailures.push_back({slot, fileName, error});
}

class FullProtocol : public ChkLog {
protected:
    FullProtocol() {
        toldFailures.clear();
        SetChlpWriteFailureHook(recordFailure);
    }
    // The hook is removed before the base destructor discards the slots, so closing them cannot
    // add to the records.
    ~FullProtocol() override { SetChlpWriteFailureHook(nullptr); }
};

TEST_F(FullProtocol, AMessageIsWrittenWholeOrNotAtAllAndTheFirstFailureIsTold) {
    open("T");
    WriteLOG(kSlot, "kept\n");
    {
        // The limit holds until the end of this block. Ten bytes are left and the messages need 36
        // and 17, so neither fits, yet a plain write would have left the first ten bytes behind.
        const FullDisk full(file(), 10);
        WriteLOG(kSlot, "a message longer than the room left\n");
        WriteLOG(kSlot, "another one lost\n");
    }
    EXPECT_EQ(bytesOf(file()), "Tkept\n") << "no torn message";
    ASSERT_EQ(toldFailures.size(), 1u) << "told once";
    EXPECT_EQ(toldFailures[0].slot, kSlot);
    // The hook gets the name as it was given to SetupChlp(), in Windows-1251.
    EXPECT_EQ(toldFailures[0].fileName, cp1251(file().string()));
    EXPECT_EQ(toldFailures[0].error, EFBIG);
    // The screen keeps every message.
    EXPECT_EQ(logLines(panel()),
              (std::vector<std::string>{"T", "kept", "a message longer than the room left", "another one lost"}));

    WriteLOG(kSlot, "after\n");
    EXPECT_EQ(bytesOf(file()), "Tkept\nafter\n") << "space back: continued after the last whole message";

    // Opening the slot again resets its memory of having told a failure. The title still reaches
    // the file, since the limit is set only afterwards.
    open("T");
    {
        const FullDisk full(file(), 0);
        WriteLOG(kSlot, "lost\n");
    }
    // One failure from each opening; the second lost message of the first opening was not told.
    EXPECT_EQ(toldFailures.size(), 2u) << "a new opening tells its own first failure";
}

TEST_F(ChkLog, SetUpWritesNothingToShowUntilDisplayed) {
    open("Протокол");
    EXPECT_FALSE(tk6v::apptest::isVisible(panel()));
    EXPECT_EQ(panelTitle(panel()), "Протокол");
    // A null title keeps the one stored at the opening, and a text replaces it.
    DisplayChlp(kSlot, nullptr);
    EXPECT_TRUE(tk6v::apptest::isVisible(panel()));
    EXPECT_EQ(panelTitle(panel()), "Протокол");
    EXPECT_EQ(utf8(chlpSlots[kSlot].title), "Протокол");
}

TEST_F(ChkLog, DisplayWithATitleReplacesTheStoredAndTheWindowTitle) {
    open("Протокол");
    DisplayChlp(kSlot, cp1251("Поверка №2").c_str());
    EXPECT_EQ(panelTitle(panel()), "Поверка №2");
    EXPECT_EQ(utf8(chlpSlots[kSlot].title), "Поверка №2");
    // The file keeps the title of the opening.
    EXPECT_EQ(bytesOf(file()), cp1251("Протокол"));
}

TEST_F(ChkLog, LongTitleIsCutInTheSlotAndWindowButWrittenWhole) {
    std::string title;
    for (int i = 0; i < 300; ++i)
        title += "Ж";
    open(title);
    // The limit counts Windows-1251 bytes, so the text is converted before it is cut. In UTF-8
    // each of these letters takes two bytes, and the cut would keep half as many.
    const std::string cut = cp1251(title).substr(0, kChlpTitleLength);
    EXPECT_EQ(std::string(chlpSlots[kSlot].title), cut);
    EXPECT_EQ(panelTitle(panel()), utf8(cut));
    EXPECT_EQ(bytesOf(file()), cp1251(title));
}

TEST_F(ChkLog, DisplayOnAFreeSlotShowsNothing) {
    open("T");
    DiscardChlp(kSlot);
    // Discarding frees the panel and the file but leaves the title in the slot.
    EXPECT_STREQ(chlpSlots[kSlot].title, "T");
    DisplayChlp(kSlot, nullptr);
    DisplayChlp(kSlot, cp1251("Поверка").c_str());
    EXPECT_EQ(chlpSlots[kSlot].panel, 0);
    // All panels are checked, because the slot no longer says which one might have been shown by
    // mistake.
    for (const int p : op::panels())
        EXPECT_FALSE(tk6v::apptest::isVisible(p));
    // The title is kept for the slot all the same.
    EXPECT_EQ(utf8(chlpSlots[kSlot].title), "Поверка");
}

TEST_F(ChkLog, CloseButtonHidesThePanelAndTheSlotStaysOpen) {
    open("T");
    DisplayChlp(kSlot, nullptr);
    ASSERT_TRUE(op::press(panel(), CHLP_COMMANDBUTTON_2));
    EXPECT_FALSE(tk6v::apptest::isVisible(panel()));
    // Hiding is not discarding: a message written meanwhile goes to the file and the box, and is
    // there when the panel is shown again.
    WriteLOG(kSlot, "a\n");
    EXPECT_EQ(bytesOf(file()), "Ta\n");
    DisplayChlp(kSlot, nullptr);
    EXPECT_EQ(logLines(panel()), (std::vector<std::string>{"T", "a"}));
}

TEST_F(ChkLog, ResizingKeepsTheLogAnchoredAndStretchesItToTheEdges) {
    open("T");
    DisplayChlp(kSlot, nullptr);
    const int top = ctrlAttribute(panel(), CHLP_LOG, ATTR_TOP);
    const int left = ctrlAttribute(panel(), CHLP_LOG, ATTR_LEFT);
    for (const auto& [width, height] : {std::pair{800, 600}, std::pair{400, 300}}) {
        ASSERT_TRUE(op::resizeWindow(panel(), width, height));
        // The size is read back from the panel, since the window need not take exactly the size it
        // was asked for.
        int panelWidth = 0, panelHeight = 0;
        GetPanelAttribute(panel(), ATTR_WIDTH, &panelWidth);
        GetPanelAttribute(panel(), ATTR_HEIGHT, &panelHeight);
        EXPECT_EQ(ctrlAttribute(panel(), CHLP_LOG, ATTR_TOP), top);
        EXPECT_EQ(ctrlAttribute(panel(), CHLP_LOG, ATTR_LEFT), left);
        // The top edge stays, so the height is what remains below it: a panel 600 high with the
        // box at 40 gives 560.
        EXPECT_EQ(ctrlAttribute(panel(), CHLP_LOG, ATTR_HEIGHT), panelHeight - top) << panelHeight;
        EXPECT_EQ(ctrlAttribute(panel(), CHLP_LOG, ATTR_WIDTH), panelWidth - left) << panelWidth;
    }
}

TEST_F(ChkLog, BoxScrollsToItsLastLine) {
    open("T");
    DisplayChlp(kSlot, nullptr);
    for (int i = 0; i < 200; ++i)
        WriteLOG(kSlot, "line %d\n", i);
    const int visible = ctrlAttribute(panel(), CHLP_LOG, ATTR_VISIBLE_LINES);
    ASSERT_LT(visible, 201);
    // The title and 200 messages make 201 lines, counted from 0. With 20 visible the first one
    // shown is 181, and the last is 200.
    EXPECT_EQ(ctrlAttribute(panel(), CHLP_LOG, ATTR_FIRST_VISIBLE_LINE), 201 - visible);
}

TEST_F(ChkLog, ShutdownSyncsAndClosesEveryOpenProtocol) {
    open("T");
    WriteLOG(kSlot, "a\n");
    // The number is saved because shutDown() clears the slot, and the system is then asked about
    // the descriptor itself.
    const int descriptor = chlpSlots[kSlot].file;
    ASSERT_GT(descriptor, 0);
    shutDown();
    EXPECT_EQ(chlpSlots[kSlot].file, 0);
    EXPECT_EQ(chlpSlots[kSlot].panel, 0);
    errno = 0;
    // F_GETFD changes nothing and fails with EBADF on a closed descriptor. Zeroing errno first
    // makes sure that the value comes from this call.
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(bytesOf(file()), "Ta\n");
}

TEST_F(ChkLog, SettingUpAnOpenSlotAgainClosesItsWindowAndFileFirst) {
    open("T1");
    DisplayChlp(kSlot, nullptr);
    const int oldPanel = panel();
    // Both handles are saved before the second opening overwrites them in the slot.
    const int oldFile = chlpSlots[kSlot].file;
    open("T2");
    int visible = 0;
    EXPECT_LT(GetPanelAttribute(oldPanel, ATTR_VISIBLE, &visible), 0);
    // Closed: free, or taken again by the new opening.
    EXPECT_TRUE(::fcntl(oldFile, F_GETFD) == -1 || chlpSlots[kSlot].file == oldFile);
    WriteLOG(kSlot, "a\n");
    // Both titles stand together because neither has a line end, and the second opening appends to
    // what the first one wrote.
    EXPECT_EQ(bytesOf(file()), "T1T2a\n");
}

TEST_F(ChkLog, SlotOutsideTheTableOrNoChannelIsRefused) {
    // kChlpSlots is the first number past the table and -1 the last one before it. A call that let
    // either through would touch memory outside the array.
    EXPECT_EQ(SetupChlp("t_tk6v.uir", kChlpSlots, "T", 4, file().string().c_str()), -1);
    EXPECT_EQ(SetupChlp("t_tk6v.uir", -1, "T", 4, file().string().c_str()), -1);
    EXPECT_EQ(SetupChlp("t_tk6v.uir", kSlot, "T", 0, file().string().c_str()), -1);
    // These three return nothing, so the test is that they do no harm and that no file appears.
    WriteLOG(kChlpSlots, "a\n");
    DisplayChlp(-1, nullptr);
    DiscardChlp(kChlpSlots);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(op::panels().empty() || chlpSlots[kSlot].panel == 0);
}

TEST_F(ChkLog, PanelThatCannotBeLoadedLeavesTheFileUnopened) {
    EXPECT_EQ(SetupChlp("none.uir", kSlot, "T", 4, file().string().c_str()), -1);
    // The slot keeps the negative result of the failed load. Code that asks whether a slot has a
    // panel must therefore test for more than nonzero.
    EXPECT_LT(chlpSlots[kSlot].panel, 0);
    // The panel is loaded before the file is opened, so a failed set-up leaves no empty protocol
    // behind.
    EXPECT_FALSE(fs::exists(file()));
    WriteLOG(kSlot, "lost\n");
    // A slot that holds a load error can be discarded like any other and is free afterwards.
    DiscardChlp(kSlot);
    EXPECT_EQ(chlpSlots[kSlot].panel, 0);
}

// ---- the result table ---------------------------------------------------------

const std::string kChannelHeader =
    "         Канал %d\n   Un,        Ux,       dUs,      dUmax,    Axs,   Axmax,     An,   Результат\n";

std::string channelHeader(int channel) {
    std::string h = kChannelHeader;
    h.replace(h.find("%d"), 2, std::to_string(channel));
    return h;
}

struct TableCase {
    const char* name;
    std::vector<double> block;
    double nominal;
    // An absolute error in the unit of the nominal, not per cent: 0.003 at 1 V is printed as
    // 0.300%, and 0.0004 at 0.1 V as 0.400%.
    double permErr;
    std::string line; // the result line, UTF-8
};

void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<double> withOutlier() {
    std::vector<double> block = halves(1.0010, 1.0014);
    // This one sample pulls the mean to about 1.0062 and lies some ten standard deviations from
    // it. Left out, the other 99 again give 1.0012 and a largest deviation of 1.4e-3.
    block[0] = 1.5;
    return block;
}

std::vector<double> withNaN() {
    std::vector<double> block = halves(1.0010, 1.0014);
    // One NaN makes the mean NaN, and with it all that is derived from the mean. The permissible
    // error does not depend on the samples and stays a number.
    block[10] = kNaN;
    return block;
}

// The columns follow the channel header. For OneVolt the mean 1.0012 is 1.2e-3 from the nominal
// and the farthest sample 1.4e-3, that is 0.120% and 0.140% against 0.300% allowed. The signed
// columns keep the sign of the deviation, the largest one is a distance.
const TableCase kTableCases[] = {
    {"OneVolt", halves(1.0010, 1.0014), 1.0, 0.003,
     "1.0000e+00, 1.0012e+00, 1.2e-03, 1.400e-03, 0.120%, 0.140%, 0.300%   Норма\n"},
    {"MinusOneVolt", halves(-1.0010, -1.0014), -1.0, 0.003,
     "-1.0000e+00, -1.0012e+00, -1.2e-03, 1.400e-03, -0.120%, 0.140%, 0.300%   Норма\n"},
    {"TenthOfAVoltOutOfTolerance", halves(0.0990, 0.0994), 0.1, 0.0004,
     "1.0000e-01, 9.9200e-02, -8.0e-04, 1.000e-03, -0.800%, 1.000%, 0.400%   Не норма\n"},
    {"OutlierLeftOut", withOutlier(), 1.0, 0.003,
     "1.0000e+00, 1.0012e+00, 1.2e-03, 1.400e-03, 0.120%, 0.140%, 0.300%   Норма\n"},
    // Every sample equal: sigma is 0, so all samples are judged.
    {"QuietChannel", std::vector<double>(100, 1.0), 1.0, 0.003,
     "1.0e+00, 1.0e+00, 0.0e+00, 0.000e+00, 0.000%, 0.000%, 0.300%   Норма\n"},
    {"SaturatedChannel", std::vector<double>(100, 10.5), 10.0, 0.02,
     "1.000e+01, 1.050e+01, 5.0e-01, 5.000e-01, 5.000%, 5.000%, 0.200%   Не норма\n"},
    // Per cent of 0 V is undefined; the absolute deviation is judged.
    {"ZeroVoltsWithinError", halves(0.0010, 0.0014), 0.0, 0.003,
     "0.0000e+00, 1.2000e-03, 1.2e-03, 1.400e-03, ---, ---, ---   Норма\n"},
    {"ZeroVoltsBeyondError", halves(-0.0030, -0.0034), 0.0, 0.003,
     "0.0000e+00, -3.2000e-03, -3.2e-03, 3.400e-03, ---, ---, ---   Не норма\n"},
    {"NaNReading", withNaN(), 1.0, 0.003, "1.000e+00, nan, nan, nan, nan%, nan%, 0.300%   Не норма\n"},
    // A per-cent value of many digits is printed whole, not cut.
    {"HugePermissibleError", halves(1.0010, 1.0014), 1.0, 1e30,
     "1.0000e+00, 1.0012e+00, 1.2e-03, 1.400e-03, 0.120%, 0.140%, 100000000000000005366162204393472.000%   Норма\n"},
};

class ResultTable : public ChkLog, public testing::WithParamInterface<TableCase> {};

TEST_P(ResultTable, IsWrittenByteForByte) {
    const TableCase& c = GetParam();
    open("T");
    DoChlp(kSlot, "H\n", c.block.data(), static_cast<int>(c.block.size()), c.nominal, &c.permErr);
    // The file holds the title, the heading, the channel header, the result line and one closing
    // line end, in that order.
    EXPECT_EQ(bytesOf(file()), cp1251("TH\n" + channelHeader(1) + c.line + "\n"));
}

INSTANTIATE_TEST_SUITE_P(DoChlp, ResultTable, testing::ValuesIn(kTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChkLog, FourChannelsGiveEightMessagesAfterTheHeaderAndALineEnd) {
    open("T", {}, 4);
    // Channel i reads 1.0010 and 1.0014 V plus i mV.
    std::vector<double> block;
    // The samples are interleaved: the readings of all four channels at one moment, then those of
    // the next. The channel loop must stay the inner one.
    for (int s = 0; s < 100; ++s)
        for (int ch = 0; ch < 4; ++ch)
            block.push_back((s < 50 ? 1.0010 : 1.0014) + ch * 0.001);
    // One permissible error for each channel, read by channel number, so the array must be as long
    // as the channel count given to SetupChlp().
    const double permErr[] = {0.003, 0.003, 0.003, 0.003};
    DoChlp(kSlot, cp1251("                              Диапазон до 1B\n").c_str(), block.data(), 100, 1.0, permErr);
    // Each channel is judged on its own. The largest deviations are 0.240% for the second and
    // 0.340% for the third, so the limit of 0.300% falls between them.
    const std::string expected =
        "T                              Диапазон до 1B\n" + channelHeader(1) +
        "1.0000e+00, 1.0012e+00, 1.2e-03, 1.400e-03, 0.120%, 0.140%, 0.300%   Норма\n" + channelHeader(2) +
        "1.0000e+00, 1.0022e+00, 2.2e-03, 2.400e-03, 0.220%, 0.240%, 0.300%   Норма\n" + channelHeader(3) +
        "1.0000e+00, 1.0032e+00, 3.2e-03, 3.400e-03, 0.320%, 0.340%, 0.300%   Не норма\n" + channelHeader(4) +
        "1.0000e+00, 1.0042e+00, 4.2e-03, 4.400e-03, 0.420%, 0.440%, 0.300%   Не норма\n" + "\n";
    EXPECT_EQ(bytesOf(file()), cp1251(expected));
    const auto lines = logLines(panel());
    // The title and the heading, then for each channel its number, the column names and the
    // result, and one empty line at the end: 15 in all.
    ASSERT_EQ(lines.size(), 2u + 4u * 3u + 1u);
    EXPECT_EQ(lines[2], "         Канал 1");
    EXPECT_EQ(lines[4], "1.0000e+00, 1.0012e+00, 1.2e-03, 1.400e-03, 0.120%, 0.140%, 0.300%   Норма");
    // What the window shows is Unicode, converted from the Windows-1251 bytes.
    const auto* box = static_cast<tk6v::ui::detail::LineBox*>(op::widgetOf(panel(), CHLP_LOG));
    EXPECT_EQ(box->line(2), QStringLiteral("         Канал 1"));
    EXPECT_EQ(lines.back(), "");
}

// ---- the deviation check on its own ---------------------------------------------

struct Judged {
    // 1 for a failed channel and 0 for a passed one, so a nonzero result means out of tolerance.
    int failed;
    double mean, maxDev, limitPct, sysPct, maxPct;
    // Sets the decimals of the table: with 3 here the same samples are printed there as
    // 1.0012e+00, with four.
    int digits;
};

Judged judge(const std::vector<double>& block, double nominal, double permErr) {
    Judged j{};
    // The block is passed as one channel, number 0, so its size is also the number of samples.
    j.failed = ChkDeviation(block.data(), static_cast<int>(block.size()), 1, 0, nominal, permErr, &j.mean, &j.maxDev,
                            &j.limitPct, &j.sysPct, &j.maxPct, &j.digits);
    return j;
}

TEST(ChkDeviation, OneVoltTableKeepsEverySampleAndPasses) {
    const Judged j = judge(halves(1.0010, 1.0014), 1.0, 0.003);
    EXPECT_EQ(j.failed, 0);
    EXPECT_EQ(j.digits, 3);
    EXPECT_NEAR(j.mean, 1.0012, 1e-12);
    EXPECT_NEAR(j.maxDev, 1.4e-3, 1e-12);
    EXPECT_NEAR(j.limitPct, 0.3, 1e-12);
    EXPECT_NEAR(j.sysPct, 0.12, 1e-12);
    EXPECT_NEAR(j.maxPct, 0.14, 1e-9);
}

TEST(ChkDeviation, NegativeTableKeepsItsMeanAndJudgesTheLargestDistance) {
    const Judged j = judge(halves(-1.0010, -1.0014), -1.0, 0.003);
    EXPECT_EQ(j.failed, 0);
    EXPECT_EQ(j.digits, 3);
    // Not replaced by nominal + dev: dev is not below a tenth of the mean.
    EXPECT_DOUBLE_EQ(j.mean, (50 * -1.0010 + 50 * -1.0014) / 100);
    EXPECT_NEAR(j.maxDev, 1.4e-3, 1e-12);
    // The sign comes from the difference, -1.0012 - (-1.0) = -0.0012, and the per cent are taken
    // of the nominal's magnitude. Dividing by -1 itself would turn it positive.
    EXPECT_NEAR(j.sysPct, -0.12, 1e-12);
    EXPECT_NEAR(j.maxPct, 0.14, 1e-9);
}

TEST(ChkDeviation, LargestDeviationFailsAChannelWhoseSystematicOneIsWithin) {
    // Systematic 0.2 %, but half the samples 0.35 % off: within the outlier band.
    const Judged spread = judge(halves(1.0005, 1.0035), 1.0, 0.003);
    EXPECT_NEAR(spread.sysPct, 0.2, 1e-12);
    // The samples at 1.0035 are 0.0035 from the nominal, more than the 0.003 allowed, and that
    // decides although the mean of 1.0020 is within.
    EXPECT_NEAR(spread.maxPct, 0.35, 1e-9);
    EXPECT_EQ(spread.failed, 1);
    // The mean is farther off here, 0.27 %, yet the channel passes because its farthest sample is
    // 0.29 % off.
    EXPECT_EQ(judge(halves(1.0025, 1.0029), 1.0, 0.003).failed, 0);
}

TEST(ChkDeviation, ReadsOnlyItsChannelOfTheSamples) {
    // Three samples of two channels, where channel 1 reads 5, 7 and 9. Its mean is exactly the
    // nominal 7, so a wrong step or offset would show in the mean.
    const double block[] = {1.0, 5.0, 1.0, 7.0, 1.0, 9.0};
    Judged j{};
    j.failed =
        ChkDeviation(block, 3, 2, 1, 7.0, 0.02, &j.mean, &j.maxDev, &j.limitPct, &j.sysPct, &j.maxPct, &j.digits);
    EXPECT_DOUBLE_EQ(j.mean, 7.0);
    // The mean matches the nominal, but single samples are up to 2 away with 0.02 allowed.
    EXPECT_EQ(j.failed, 1);
}

TEST(ChkDeviation, EqualSamplesAreJudgedAllInsteadOfDividingByZero) {
    // Equal samples have a standard deviation of 0, which leaves no band to sort outliers by. All
    // of them are then judged.
    const Judged j = judge(std::vector<double>(100, 0.5), 0.5, 0.003);
    EXPECT_DOUBLE_EQ(j.mean, 0.5);
    EXPECT_DOUBLE_EQ(j.maxDev, 0.0);
    EXPECT_EQ(j.failed, 0);
}

TEST(ChkDeviation, ZeroNominalJudgesTheAbsoluteDeviation) {
    // The mean is -0.00195 and the farthest sample 0.0029 from zero, just inside 0.003. The last
    // check of this test goes to 0.0031, just outside.
    const Judged inside = judge(halves(-0.0010, -0.0029), 0.0, 0.003);
    EXPECT_EQ(inside.failed, 0);
    EXPECT_NEAR(inside.maxDev, 2.9e-3, 1e-12);
    // Per cent of a zero nominal has no value, so NaN is returned, which the table prints as
    // "---".
    EXPECT_TRUE(std::isnan(inside.limitPct));
    EXPECT_TRUE(std::isnan(inside.sysPct));
    EXPECT_TRUE(std::isnan(inside.maxPct));
    EXPECT_EQ(judge(halves(0.0010, 0.0031), 0.0, 0.003).failed, 1);
}

TEST(ChkDeviation, NaNReadingNeverPasses) {
    // A search for the largest value can lose a NaN depending on where it stands, because
    // comparisons with NaN are false. The first, a middle and the last place are therefore tried.
    for (const int at : {0, 50, 99}) {
        std::vector<double> block(100, 1.0);
        block[static_cast<std::size_t>(at)] = kNaN;
        const Judged j = judge(block, 1.0, 0.003);
        // A check written as "fails if greater than the limit" would pass a NaN, so the verdict
        // must be a failure unless the deviation is shown to be within.
        EXPECT_EQ(j.failed, 1) << at;
        EXPECT_TRUE(std::isnan(j.mean));
        EXPECT_TRUE(std::isnan(j.maxDev));
        EXPECT_TRUE(std::isnan(j.maxPct));
    }
    // With a zero nominal the absolute deviation is judged, and NaN must fail there as well.
    EXPECT_EQ(judge(std::vector<double>(100, kNaN), 0.0, 0.003).failed, 1);
}

TEST(ChkDeviation, EmptyBlockFails) {
    Judged j{};
    // C++ has no arrays of length zero, so one element gives a valid pointer. The count of 0 keeps
    // it from being read: the mean is NaN and not 1.
    const double none[1] = {1.0};
    EXPECT_EQ(ChkDeviation(none, 0, 1, 0, 1.0, 0.003, &j.mean, &j.maxDev, &j.limitPct, &j.sysPct, &j.maxPct, &j.digits),
              1);
    EXPECT_TRUE(std::isnan(j.mean));
}

// ---- the four unbound callbacks ---------------------------------------------------

int hookSlot = -1;
void* hookDataSeen = nullptr;
// Keeps what chlpStart() passes on. Tests set hookSlot to -1 beforehand, which is no slot, so a
// value still at -1 means that the hook was not called.
void recordStart(int slot, void* data) {
    hookSlot = slot;
    hookDataSeen = data;
}

void* slotData(int slot) {
    // The callbacks get the slot number itself in their data pointer, not an address, so the
    // pointer must never be followed.
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(slot));
}

TEST_F(ChkLog, AcceptAndCancelSetTheSlotAndRemoveThePopup) {
    open("T");
    InstallPopup(panel());
    // A control sends other events before the commit. This one must neither accept the slot nor
    // remove the popup.
    EXPECT_EQ(chlpvalOK(panel(), 0, EVENT_VAL_CHANGED, slotData(kSlot), 0, 0), 0);
    EXPECT_EQ(chlpSlots[kSlot].accepted, 0);
    EXPECT_TRUE(tk6v::apptest::isVisible(panel()));
    EXPECT_EQ(chlpvalOK(panel(), 0, EVENT_COMMIT, slotData(kSlot), 0, 0), 0);
    EXPECT_EQ(chlpSlots[kSlot].accepted, 1);
    EXPECT_FALSE(tk6v::apptest::isVisible(panel()));
    InstallPopup(panel());
    EXPECT_EQ(chlpvalClose(panel(), 0, EVENT_COMMIT, slotData(kSlot), 0, 0), 0);
    // The 1 from the accept before is still in the slot, so the 0 shows that cancelling clears it.
    EXPECT_EQ(chlpSlots[kSlot].accepted, 0);
    EXPECT_FALSE(tk6v::apptest::isVisible(panel()));
}

TEST_F(ChkLog, StartCallsTheHookOfTheSlotAndDiscardForgetsIt) {
    open("T");
    int data = 42;
    chlpSlots[kSlot].startHook = recordStart;
    chlpSlots[kSlot].hookData = &data;
    hookSlot = -1;
    EXPECT_EQ(chlpStart(panel(), 0, EVENT_COMMIT, slotData(kSlot), 0, 0), 0);
    EXPECT_EQ(hookSlot, kSlot);
    EXPECT_EQ(hookDataSeen, &data);
    DiscardChlp(kSlot);
    EXPECT_EQ(chlpSlots[kSlot].startHook, nullptr);
    EXPECT_EQ(chlpSlots[kSlot].hookData, nullptr);
    hookSlot = -1;
    // The slot is in range but free, and its hook was cleared by the discard. The next call passes
    // a number outside the table, which has to be refused before the slot is read.
    EXPECT_EQ(chlpStart(0, 0, EVENT_COMMIT, slotData(kSlot), 0, 0), 0);
    EXPECT_EQ(chlpStart(0, 0, EVENT_COMMIT, slotData(kChlpSlots), 0, 0), 0);
    EXPECT_EQ(hookSlot, -1);
}

TEST_F(ChkLog, CloseCallbackHidesThePanel) {
    open("T");
    DisplayChlp(kSlot, nullptr);
    EXPECT_EQ(chlpClose(panel(), 0, EVENT_COMMIT, slotData(kSlot), 0, 0), 0);
    // The panel is hidden and not discarded, so its handle is still valid for this question.
    EXPECT_FALSE(tk6v::apptest::isVisible(panel()));
}

} // namespace
