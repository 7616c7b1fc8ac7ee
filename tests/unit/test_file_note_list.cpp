// The tree's rows kept packed: every row's path and note stay what they were
// stored as while others are added (blocks never move), rows taken from
// another list bring their bytes, a note written over keeps its path, and a
// path's storage class (NULL, text, BLOB, a number) comes back as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/file_note_list.h"

namespace pathwick {
namespace {

FileNote text_row(const std::string& path, const std::string& note, std::int64_t place) {
    return {SqlValue(path), note, place};
}

std::vector<FileNote> owned(const FileNoteList& rows) {
    std::vector<FileNote> all;
    for (const FileNoteView row : rows) all.push_back(row.owned());
    return all;
}

bool same(const std::vector<FileNote>& a, const std::vector<FileNote>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].file_path != b[i].file_path || a[i].note_text != b[i].note_text ||
            a[i].place != b[i].place) {
            return false;
        }
    }
    return true;
}

TEST(FileNoteList, RowsStayWhatTheyWereWhileManyMoreAndLongOnesAreAdded) {
    FileNoteList rows;
    std::vector<FileNote> expected;
    // Enough bytes for several blocks, a text longer than a block among them,
    // and empty paths and notes.
    for (int i = 0; i < 40000; ++i) {
        std::string note = i % 997 == 0 ? std::string(3 << 20, 'x') : "note " + std::to_string(i);
        if (i % 501 == 0) note.clear();
        FileNote row = text_row(i % 733 == 0 ? "" : "/p/" + std::to_string(i), note, i);
        rows.push_back(row);
        expected.push_back(std::move(row));
    }
    const FileNoteView first = rows[1];
    EXPECT_TRUE(same(owned(rows), expected));
    // A view taken before more rows came still reads its own bytes.
    EXPECT_EQ(first.note_text, "note 1");
    EXPECT_EQ(first.file_path.stored(), "/p/1");
}

TEST(FileNoteList, EachStorageClassOfAPathComesBackAsStored) {
    const std::vector<SqlValue> paths = {SqlValue(nullptr), SqlValue(std::int64_t{-42}),
                                         SqlValue(0.5), SqlValue(std::string("/t")),
                                         SqlValue(SqlBlob{std::string("\0b", 2)})};
    FileNoteList rows;
    for (const SqlValue& path : paths) rows.push_back(FileNote{path, "n", 1});
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(describe_value(paths[i]));
        EXPECT_EQ(rows[i].file_path.value(), paths[i]);
        EXPECT_TRUE(rows[i].file_path == paths[i]);
        EXPECT_EQ(rows[i].file_path.type, paths[i].index());
        // As stored_bytes: the bytes of text and BLOBs only.
        EXPECT_EQ(rows[i].file_path.stored(), stored_bytes(paths[i]));
    }
    // A BLOB is not the text of the same bytes, nor 0.0 another zero.
    EXPECT_FALSE(rows[4].file_path == SqlValue(std::string("\0b", 2)));
    FileNoteList zeros;
    zeros.push_back(FileNote{SqlValue(-0.0), "", 0});
    EXPECT_TRUE(zeros[0].file_path == SqlValue(0.0));
}

TEST(FileNoteList, RowsOfAnotherListBringTheirBytesAndEditsKeepThePath) {
    FileNoteList section;
    section.push_back(text_row("/a", "a", 1));
    section.push_back(text_row("/d", "d", 4));
    std::vector<FileNote> expected;
    {
        // A change's rows, in a list of their own that goes away.
        FileNoteList incoming;
        incoming.push_back(text_row("/b", "b", 2));
        incoming.push_back(text_row("/c", "c", 3));
        section.insert(1, incoming, 0, 2);
    }
    // And rows of the same list, moved within it.
    FileNoteList tail(section.texts());
    tail.insert(0, section, 2, 4);
    section.erase(2, 4);
    section.insert(section.size(), tail, 0, tail.size());
    section.set_note_text(0, "a longer note than before");
    expected = {text_row("/a", "a longer note than before", 1), text_row("/b", "b", 2),
                text_row("/c", "c", 3), text_row("/d", "d", 4)};
    EXPECT_TRUE(same(owned(section), expected));

    section.move_row(0, 3);
    section.move_row(3, 1);
    section.reorder({2, 1, 0, 3});
    expected = {text_row("/c", "c", 3), text_row("/a", "a longer note than before", 1),
                text_row("/b", "b", 2), text_row("/d", "d", 4)};
    EXPECT_TRUE(same(owned(section), expected));
}

}  // namespace
}  // namespace pathwick
