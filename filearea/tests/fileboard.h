// A board with file areas for the file-area tests: areas 1, 3 and 4 by
// default (or as given), their files in one directory, the databases in
// another, the tag list open, a caller's session on a plain terminal.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "boarddata/config.h"
#include "boarddata/taglist.h"
#include "testsupport/boardwriter.h"
#include "testsupport/fdbwriter.h"
#include "testsupport/tempdir.h"
#include "testsupport/terminalsession.h"

namespace orv::test {

inline std::vector<FileAreaSpec> DefaultFileAreas(const std::string& path) {
    std::vector<FileAreaSpec> areas;
    for (uint16_t n : {1, 3, 4}) {
        FileAreaSpec a;
        a.number = n;
        a.name = "Area " + std::to_string(n);
        a.path = path;
        a.attributes = 1;
        areas.push_back(a);
    }
    return areas;
}

struct FileBoard {
    testsupport::TerminalSession ts;
    TempDir dir;
    std::string fdbDir = dir.Str() + "fdb";
    std::string files = dir.Str() + "files/";

    // `areas` empty: the default three; `edit` changes the board before it
    // is written.
    explicit FileBoard(std::vector<FileAreaSpec> areas = {},
                       const std::function<void(BoardWriter&)>& edit = nullptr) {
        std::filesystem::create_directories(fdbDir);
        std::filesystem::create_directories(files);
        if (areas.empty()) areas = DefaultFileAreas(files);
        BoardWriter w(dir.Str());
        w.Config().fileDbDir = fdbDir + "/";
        for (const auto& a : areas) w.AddFileArea(a);
        if (edit) edit(w);
        std::string err;
        EXPECT_TRUE(w.Write(&err)) << err;
        ConfigReadResult r = ReadConfigFilesFrom(w.Dir(), GlobalConfigRecord(), GlobalOrvConfigRecord());
        EXPECT_TRUE(r.ok) << r.message;
        InitFileNames(GlobalConfigRecord(), GlobalOrvConfigRecord(), DataFilePaths(), false, 1);
        DataFilePaths()[DataFile::TagList] = dir.Str() + "taglist.ra";
        EXPECT_TRUE(OpenTagList(TagListHandle()));
    }
    ~FileBoard() { CloseTagList(TagListHandle()); }
    void Area(int32_t area, const std::vector<FdbFileSpec>& specs) {
        FdbWriter fw(fdbDir, area);
        for (const auto& f : specs) fw.Add(f);
        ASSERT_EQ(fw.Write(), "");
    }
    // A file in the areas' directory.
    void Disk(const std::string& name, const std::string& bytes) {
        std::ofstream(files + name, std::ios::binary) << bytes;
    }
    std::set<std::string> Tagged() {
        std::set<std::string> names;
        for (int32_t n = 0; n < TagCount(*TagListHandle()); ++n) {
            TagRecord t;
            ReadTag(*TagListHandle(), t, n);
            names.insert(t.Name());
        }
        return names;
    }
};

}  // namespace orv::test
