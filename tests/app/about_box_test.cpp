// The math library's line in the about box: found from the current directory,
// else beside the library the program loaded, with its checksum verdict and the
// CRC of the file as built; a word in the field when no library can be checked.

#include "tests/app/app_test_support.h"

#include <dlfcn.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "app/callbacks.h"
#include "app/t_tk6v/about_box.h"
#include "app/t_tk6v/math_library.h"
#include "app/t_tk6v/state.h"
#include "integrity/QvantCRC32.h"
#include "math/vortk6v_math.h"
#include "platform/os/search_path.h"
#include "platform/text/cp1251.h"
#include "platform/ui/operator.h"
#include "resources/t_tk6v.h"

namespace {

namespace fs = std::filesystem;
using tk6v::apptest::textOf;
using tk6v::apptest::utf8;
using tk6v::ui::op::PopupScript;

// The library this test is linked against, as built.
fs::path builtLibrary() {
    // The loader is asked which file holds the address of a function the test links against, so no
    // build path has to be known here.
    Dl_info info{};
    // dladdr returns 0 on failure, the reverse of most C calls.
    EXPECT_NE(dladdr(reinterpret_cast<void*>(&vortk6vMath_translateResults), &info), 0);
    return fs::canonical(info.dli_fname);
}

// XOR with a nonzero value changes any byte, 0x00 to 0x5A for example, and a second call would
// restore it. The file must hold at least one byte.
void flipLastByte(const fs::path& file) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(-1, std::ios::end);
    const char c = static_cast<char>(f.get() ^ 0x5A);
    // Reading moved the position past the last byte; without this seek the new byte would not
    // replace the old one. A file stream also needs a seek between reading and writing.
    f.seekp(-1, std::ios::end);
    f.put(c);
}

// Which file the line describes.
enum class Line { Copy, Loaded, NoChecksum };

// One state of the current directory: prepare fills the directory before it becomes current, warns
// tells whether the checksum popup must come up, and line picks the expected text.
struct AboutCase {
    const char* name;
    std::function<void(const fs::path& dir)> prepare;
    bool warns;
    Line line;
};

const AboutCase kCases[] = {
    {"StampedLibraryShowsItsLine", [](const fs::path& dir) { fs::copy_file(builtLibrary(), dir / kMathLibraryFile); },
     false, Line::Copy},
    {"ChangedLibraryWarnsAndStillShowsItsLine",
     [](const fs::path& dir) {
         // A copy is changed, not the built library itself, which the other cases compare against
         // and the test process has loaded.
         fs::copy_file(builtLibrary(), dir / kMathLibraryFile);
         flipLastByte(dir / kMathLibraryFile);
     },
     true, Line::Copy},
    {"FileWithoutEmbeddedChecksumSaysSo",
     [](const fs::path& dir) { std::ofstream(dir / kMathLibraryFile) << "not a library"; }, false, Line::NoChecksum},
    {"NoLibraryHereShowsTheLoadedOne", [](const fs::path&) {}, false, Line::Loaded},
};

// Cases print as their names in test listings.
void PrintTo(const AboutCase& c, std::ostream* os) {
    *os << c.name;
}

// Uses the program's own date and CRC functions, so the tests check which file and which number
// are shown, not how a CRC is computed. The CRC is padded to eight digits: 0x1A2B reads
// "00001A2B".
std::string expectedLine(const fs::path& file) {
    char date[11] = {};
    GetFInfo(file.c_str(), nullptr, date, nullptr, nullptr);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(GetFileCRC32(file.c_str())));
    return std::string("libvortk6v_math.so, версия:1.0, дата:") + date + ", CRC32=" + crc;
}

// An empty loader configuration: whatever this machine has installed, the
// search path beyond the given directories holds no math library.
class NoLibraryOnTheSearchPath {
protected:
    NoLibraryOnTheSearchPath() : emptyConfig_(writeEmptyConfig(configDir_)) {}

    // Declared before emptyConfig_, whose initialiser writes into this directory. Members are
    // destroyed in reverse, so the directory outlives the configuration that names a file in it.
    QTemporaryDir configDir_;

private:
    static std::string writeEmptyConfig(const QTemporaryDir& dir) {
        const std::string file = (fs::path(dir.path().toStdString()) / "ld.so.conf").string();
        // Creates the file empty and closes it at once. With parentheses instead of braces the
        // line would declare a stream variable named file.
        std::ofstream{file};
        return file;
    }
    tk6v::os::ScopedLoaderConfig emptyConfig_;
};

class AboutBox : public tk6v::apptest::AppTest,
                 public NoLibraryOnTheSearchPath,
                 public testing::WithParamInterface<AboutCase> {
protected:
    AboutBox() : previousDir_(QDir::currentPath()) {
        registerProgramCallbacks();
        RegisterTk6vPanels();
        panels.about = LoadPanel(0, "t_tk6v.uir", ABOUT);
    }
    // The current directory belongs to the whole process. It is put back before dir_, which a test
    // may have made current, is destroyed.
    ~AboutBox() override { QDir::setCurrent(previousDir_); }

    QString previousDir_;
    QTemporaryDir dir_;
};

TEST_P(AboutBox, ShowsTheLibraryLineWithTheFilesChecksum) {
    const fs::path dir = dir_.path().toStdString();
    GetParam().prepare(dir);
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    PopupScript script;
    // The answer is queued ahead, because the popup comes up inside fillAboutPanel and has to be
    // answered before that returns.
    if (GetParam().warns)
        script.acknowledge();

    fillAboutPanel();

    if (GetParam().warns) {
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(utf8(script.shown()[0].title), "ВНИМАНИЕ!");
        EXPECT_EQ(utf8(script.shown()[0].text), "Некорректная контрольная сумма\nфайла libvortk6v_math.so!");
    } else {
        EXPECT_TRUE(script.shown().empty());
    }
    EXPECT_EQ(script.unanswered(), 0);
    const std::string line = textOf(panels.about, ABOUT_CERT_MSG);
    // This line carries no date or CRC, so there is nothing further to compare.
    if (GetParam().line == Line::NoChecksum) {
        EXPECT_EQ(line, "libvortk6v_math.so: контрольная сумма не найдена");
        return;
    }
    const fs::path file = GetParam().line == Line::Copy ? dir / kMathLibraryFile : builtLibrary();
    EXPECT_EQ(line, expectedLine(file));
    std::uint32_t stored = 0;
    // Only the stored checksum is wanted here; the verdict is not looked at, as it differs between
    // the cases. The line must show the CRC of the whole file and not this embedded number.
    CheckFileInternalCRC32(file.c_str(), &stored, nullptr, nullptr);
    char embedded[16];
    std::snprintf(embedded, sizeof embedded, "%08X", static_cast<unsigned>(stored));
    EXPECT_EQ(line.find(std::string("CRC32=") + embedded), std::string::npos) << "the whole file's CRC is shown";
}

INSTANTIATE_TEST_SUITE_P(Library, AboutBox, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs without a case, so GetParam must not be called in it.
TEST_F(AboutBox, GivenDirectoryWinsOverTheSearchPath) {
    // The build directory of the library is not on the machine's search path;
    // started from there, the program shows the library as built.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(builtLibrary().parent_path().string())));
    fillAboutPanel();
    char crc[16];
    std::snprintf(crc, sizeof crc, "CRC32=%08X", static_cast<unsigned>(GetFileCRC32(builtLibrary().c_str())));
    EXPECT_NE(textOf(panels.about, ABOUT_CERT_MSG).find(crc), std::string::npos);
}

class MathLibrarySearch : public NoLibraryOnTheSearchPath, public testing::Test {
protected:
    // The search takes paths in the program's own encoding; the tests turn what it returns back
    // with utf8 before comparing.
    std::string dir(const QTemporaryDir& d) { return tk6v::text::fromUtf8(d.path().toStdString()); }

    QTemporaryDir first_;
    QTemporaryDir second_;
};

TEST_F(MathLibrarySearch, NotFoundAnywhereSaysSo) {
    // Nothing found is not a wrong checksum: the path is empty and checksumDiffers stays false, so
    // only the line tells the operator.
    const MathLibraryCheck check = checkMathLibrary({dir(first_), "", dir(second_)});
    EXPECT_TRUE(check.path.empty());
    EXPECT_FALSE(check.checksumDiffers);
    EXPECT_EQ(utf8(check.line), "libvortk6v_math.so не найден");
}

TEST_F(MathLibrarySearch, DirectoriesAreTriedInOrderAndTheFirstCopyIsChecked) {
    const fs::path second = second_.path().toStdString();
    // The first directory is still empty, so the changed copy in the second one is found and
    // judged.
    fs::copy_file(builtLibrary(), second / kMathLibraryFile);
    flipLastByte(second / kMathLibraryFile);
    const MathLibraryCheck check = checkMathLibrary({dir(first_), dir(second_)});
    EXPECT_EQ(utf8(check.path), (second / kMathLibraryFile).string());
    EXPECT_TRUE(check.checksumDiffers);
    EXPECT_EQ(utf8(check.line), expectedLine(second / kMathLibraryFile));

    // With an intact copy in the first directory the changed one in the second no longer counts,
    // neither for the path nor for the verdict.
    fs::copy_file(builtLibrary(), fs::path(first_.path().toStdString()) / kMathLibraryFile);
    const MathLibraryCheck first = checkMathLibrary({dir(first_), dir(second_)});
    EXPECT_EQ(utf8(first.path), (fs::path(first_.path().toStdString()) / kMathLibraryFile).string());
    EXPECT_FALSE(first.checksumDiffers);
}

} // namespace
