/*
 * Drives FirstPathFname and NextPathFName over directories the test itself lays out and checks
 * which full names come back, and in which order. configure writes a loader configuration into the
 * scratch directory and puts it in force, put drops a copy of the file into a directory, and
 * allFound runs one search to its end. configure comes before the search it is meant for. The
 * calls write into the caller's buffer, so a name is copied out before the next call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "integrity/QvantCRC32.h"
#include "platform/os/search_path.h"
#include "platform/text/cp1251.h"
#include "tests/integrity/scratch_dir.h"

namespace {

using tk6v::os::ScopedLoaderConfig;
using tk6v::testing::ScratchDir;

struct Closer {
    void operator()(PathSearch* s) const { ClosePathFName(s); }
};
using Search = std::unique_ptr<PathSearch, Closer>;

// A loader configuration of directories under the scratch directory; a file
// is put into the ones named.
class PathSearchTest : public ::testing::Test {
protected:
    ScratchDir dir;
    // Declared after dir, so it is destroyed first, while the directory object that holds its file
    // still exists.
    std::unique_ptr<ScopedLoaderConfig> config;
    const std::string file = "vortk6v_math.dll";
    char path[QVANT_PATH_SIZE]{};

    std::string at(const std::string& relative) const { return (dir.path() / relative).string(); }

    void configure(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines)
            text += line + "\n";
        // Assignment alone would construct the new configuration first and destroy the old one
        // after it. The reset makes the two scopes follow each other instead of overlapping.
        config.reset();
        config = std::make_unique<ScopedLoaderConfig>(dir.write("ld.so.conf", text));
    }
    void put(const std::string& relative) { dir.write(relative + "/" + file, "copy in " + relative); }

    // Every full name a search finds, FirstPathFname's first.
    std::vector<std::string> allFound(const char* directory) {
        std::vector<std::string> found;
        Search s(FirstPathFname(directory, file.c_str(), path));
        if (!s)
            return found;
        found.push_back(path);
        while (NextPathFName(s.get(), file.c_str(), path) > 0)
            found.push_back(path);
        return found;
    }
};

TEST_F(PathSearchTest, TheGivenDirectoryWinsOverTheSearchPath) {
    configure({at("lib1"), at("lib2")});
    put("given");
    put("lib2");
    EXPECT_EQ(allFound(at("given").c_str()), (std::vector<std::string>{at("given/") + file, at("lib2/") + file}));
}

TEST_F(PathSearchTest, WithoutADirectoryTheSearchStartsWithTheFirstPathDirectory) {
    configure({at("lib1"), at("lib2")});
    put("lib1");
    put("lib2");
    for (const char* none : {static_cast<const char*>(nullptr), ""})
        EXPECT_EQ(allFound(none), (std::vector<std::string>{at("lib1/") + file, at("lib2/") + file}));
}

TEST_F(PathSearchTest, OneTrailingSeparatorIsRemovedFromEachDirectory) {
    configure({at("lib1") + "/", at("lib2") + "\\"});
    put("given");
    put("lib1");
    const std::string given = at("given") + "\\";
    EXPECT_EQ(allFound(given.c_str()), (std::vector<std::string>{at("given/") + file, at("lib1/") + file}));
    // One separator of the two goes, and the search then adds its own: "lib1//" becomes "lib1/" +
    // "/" + file.
    configure({at("lib1") + "//"});
    EXPECT_EQ(allFound(nullptr), (std::vector<std::string>{at("lib1") + "//" + file}));
}

TEST_F(PathSearchTest, AReferenceToAVariableIsTriedLiterally) {
    ::setenv("TK6V_LIBS", at("lib1").c_str(), 1);
    configure({"%TK6V_LIBS%", "$TK6V_LIBS"});
    put("lib1");
    EXPECT_TRUE(allFound(nullptr).empty());
    ::unsetenv("TK6V_LIBS");
}

TEST_F(PathSearchTest, SemicolonsInsideALineSplitIt) {
    configure({at("lib1") + ";;" + at("lib2")});
    put("lib2");
    Search s(FirstPathFname(nullptr, file.c_str(), path));
    ASSERT_TRUE(s);
    EXPECT_EQ(std::string(path), at("lib2/") + file);
    // The search goes on past the configured lines to the system directories, /usr/lib last, and
    // leaves the last name tried in the buffer even though it returns 0.
    EXPECT_EQ(NextPathFName(s.get(), file.c_str(), path), 0);
    EXPECT_STREQ(path, ("/usr/lib/" + file).c_str()) << "the last candidate tried";
}

// A name relative to the root shows which directory found it: only the empty
// one forms "/" + name, the full name of the file.
TEST_F(PathSearchTest, AnEmptyEntryIsTheRootDirectory) {
    configure({at("lib1") + ";;" + at("lib2")});
    put("lib1");
    // Drops the leading slash: /s/lib1/f becomes s/lib1/f. The given directory and lib1 then form
    // names such as /s/lib1/s/lib1/f, which do not exist.
    const std::string fromRoot = at("lib1/" + file).substr(1);
    Search s(FirstPathFname(at("given").c_str(), fromRoot.c_str(), path));
    ASSERT_TRUE(s);
    EXPECT_EQ(std::string(path), "/" + fromRoot);
}

TEST_F(PathSearchTest, NothingFoundGivesNoHandle) {
    configure({at("lib1")});
    put("elsewhere");
    path[0] = 'x';
    EXPECT_EQ(FirstPathFname(at("given").c_str(), file.c_str(), path), nullptr);
}

TEST_F(PathSearchTest, ADirectoryOfThatNameIsNotAFile) {
    configure({at("lib1"), at("lib2")});
    dir.mkdir("lib1/" + file);
    put("lib2");
    EXPECT_EQ(allFound(nullptr), (std::vector<std::string>{at("lib2/") + file}));
}

TEST_F(PathSearchTest, ANullHandleEndsAtOnce) {
    path[0] = 'x';
    EXPECT_EQ(NextPathFName(nullptr, file.c_str(), path), 0);
    EXPECT_EQ(path[0], '\0');
    ClosePathFName(nullptr);
}

TEST_F(PathSearchTest, CyrillicDirectoryAndFileNamesAreFound) {
    using namespace tk6v::literals;
    // No configuration is set here, because the given directory is tried first and already holds
    // the file.
    dir.write("каталог/модуль.dll", "x");
    const std::string directory = at("") + "каталог"_cp1251;
    Search s(FirstPathFname(directory.c_str(), "модуль.dll"_cp1251, path));
    ASSERT_TRUE(s);
    EXPECT_EQ(std::string(path), directory + "/" + "модуль.dll"_cp1251);
}

// At most 256 directories take part, the given one included; an oversized
// configuration is cut at the 65536-byte buffer.
TEST_F(PathSearchTest, OnlyTheFirst256DirectoriesAreSearched) {
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i)
        lines.push_back(at("d" + std::to_string(i)));
    configure(lines);
    put("d254");
    put("d255");
    // The given directory takes one of the 256 places, so d0 to d254 fill the rest and d255 is
    // left out. Without it d255 is the 256th.
    EXPECT_EQ(allFound(at("given").c_str()), std::vector<std::string>{at("d254/") + file});
    EXPECT_EQ(allFound(nullptr), (std::vector<std::string>{at("d254/") + file, at("d255/") + file}));
}

TEST_F(PathSearchTest, AnOversizedConfigurationIsCutAtTheBuffer) {
    // 200 directories of about 450 bytes: the 65536-byte buffer ends long before
    // the last of them.
    const std::string level(99, 'n');
    const auto name = [&](int i) { return level + "/" + level + "/" + level + "/" + level + std::to_string(1000 + i); };
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i)
        lines.push_back(at(name(i)));
    configure(lines);
    // Index of the last line that fits whole, one byte being kept back from the buffer. The lines
    // are equally long, since 1000 + i has four digits throughout. At 450 bytes plus the newline,
    // 65535 / 451 gives 145 lines, so index 144. The next line is cut in the middle, so the file
    // goes into the one after it.
    const int lastWhole = static_cast<int>((65536 - 1) / (lines[0].size() + 1)) - 1;
    ASSERT_LT(lastWhole + 2, 200);
    put(name(lastWhole));
    put(name(lastWhole + 2));
    put(name(199));
    EXPECT_EQ(allFound(nullptr), std::vector<std::string>{at(name(lastWhole) + "/") + file});
}

TEST_F(PathSearchTest, ACandidateLongerThanThePathBufferIsCutAndNotFound) {
    const std::string deep = at(std::string(QVANT_PATH_SIZE, 'x'));
    configure({deep, at("lib1")});
    put("lib1");
    // The sixteen bytes beyond the size the function may fill would show a write past the end.
    std::vector<char> guarded(QVANT_PATH_SIZE + 16, '#');
    Search s(FirstPathFname(nullptr, file.c_str(), guarded.data()));
    ASSERT_TRUE(s);
    EXPECT_EQ(std::string(guarded.data()), at("lib1/") + file);
    EXPECT_EQ(NextPathFName(s.get(), file.c_str(), guarded.data()), 0);
    EXPECT_EQ(guarded[QVANT_PATH_SIZE], '#');
}

} // namespace
