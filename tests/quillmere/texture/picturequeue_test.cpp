// The texture browser's row names and picture order: names kept whole
// across the store's pages, names refused without a row, rows read by
// another thread while the listing adds more, and a worker given each
// row's file under the folder.

#include "texture/picturequeue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using quillmere::texture::PictureQueue;
using quillmere::texture::RowNames;

namespace {

std::u16string numberedName(int row) {
    std::u16string name = u"sub/t";
    for (const char c : std::to_string(row))
        name += static_cast<char16_t>(c);
    return name + u"\u00e9.sst"; // not only ASCII
}

TEST(RowNames, NamesStayWholeAcrossPagesAndRefusedNamesAddNoRow) {
    RowNames names;
    const std::u16string fillsAPage(RowNames::kPageUnits - 1, u'x'); // with its 0: a page
    const std::u16string tooLong(RowNames::kPageUnits, u'y');
    struct Case {
        std::u16string name;
        bool added;
    };
    const Case cases[] = {
        {u"a.sst", true}, {fillsAPage, true}, // does not fit after "a.sst": starts the next page
        {u"b.sst", true},                     // the page after that
        {tooLong, false}, {std::u16string(u"c\0d.sst", 7), false},
        {u"", false},     {u"units/\u4e2d.sst", true},
    };
    std::vector<std::u16string> kept;
    for (const Case& c : cases) {
        EXPECT_EQ(names.add(c.name), c.added) << c.name.size();
        if (c.added) kept.push_back(c.name);
        ASSERT_EQ(names.size(), static_cast<int>(kept.size()));
    }
    for (int row = 0; row < names.size(); ++row)
        EXPECT_EQ(std::u16string(names.name(row)), kept[static_cast<std::size_t>(row)]) << row;
}

TEST(RowNames, AnotherThreadReadsEveryRowWhileRowsAreAdded) {
    // Enough rows for several pages and blocks of starts.
    constexpr int kRows = 300000;
    RowNames names;
    std::thread reader([&] {
        int checked = 0;
        while (checked < kRows) {
            const int size = names.size();
            for (; checked < size; ++checked)
                if (names.name(checked) != numberedName(checked)) {
                    ADD_FAILURE() << "row " << checked << " read wrong";
                    return;
                }
        }
    });
    for (int row = 0; row < kRows; ++row)
        ASSERT_TRUE(names.add(numberedName(row)));
    reader.join();
}

TEST(PictureQueue, AWorkerIsGivenTheRowsFileUnderTheFolder) {
    PictureQueue queue(std::filesystem::path("base") / "dir");
    const std::u16string first = numberedName(0), second = numberedName(1);
    EXPECT_EQ(queue.add({first, second}), 2u);
    queue.want(1, 1);
    int row = -1;
    std::filesystem::path path;
    ASSERT_TRUE(queue.take(row, path));
    EXPECT_EQ(row, 1) << "the wanted row first";
    EXPECT_EQ(path, std::filesystem::path("base") / "dir" / second);
    ASSERT_TRUE(queue.take(row, path));
    EXPECT_EQ(row, 0);
    EXPECT_EQ(path, std::filesystem::path("base") / "dir" / first);
    EXPECT_EQ(queue.add({u"ok.sst", u""}), 1u) << "the listing learns that a name was refused";
    EXPECT_EQ(queue.names().size(), 3);
}

} // namespace
