// A settings file rewritten where it lies, as the settings store does when
// another program keeps the file from being replaced: the file ends up
// holding the new text and nothing of the old one, also while that program
// maps the file, which keeps it from being shortened.

#include "platform/in_place_write.h"

#include "temporary_folder.h"

#include <doctest/doctest.h>

#include "platform/windows_headers.h"

#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kOldText = R"({"image_path": "C:/Users/me/Desktop/firmware/board_release_v2.img", "burn_reboot": 1})";
const std::string kNewText = R"({"image_path": "C:/a.img"})";

// Another program's read-only view of the whole file, as a viewer or a
// virus scanner may hold one.
class MappedView
{
public:
    explicit MappedView(const fs::path &file)
    {
        handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        REQUIRE(handle != INVALID_HANDLE_VALUE);
        mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
        REQUIRE(mapping != nullptr);
        view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
        REQUIRE(view != nullptr);
    }
    ~MappedView()
    {
        if (view != nullptr)
            UnmapViewOfFile(view);
        if (mapping != nullptr)
            CloseHandle(mapping);
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    MappedView(const MappedView &) = delete;
    MappedView &operator=(const MappedView &) = delete;

private:
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE mapping = nullptr;
    void *view = nullptr;
};

} // namespace

TEST_CASE("in-place write: the file holds exactly the new text")
{
    TemporaryFolder temporary;
    const fs::path file = temporary.path() / L"configs.json";
    SUBCASE("over a longer text")
    {
        write_bytes(file, kOldText);
        CHECK(write_in_place(file, kNewText, ' '));
        CHECK(read_bytes(file) == kNewText);
    }
    SUBCASE("over a shorter text")
    {
        write_bytes(file, "{}");
        CHECK(write_in_place(file, kOldText, ' '));
        CHECK(read_bytes(file) == kOldText);
    }
    SUBCASE("where there was no file")
    {
        CHECK(write_in_place(file, kNewText, ' '));
        CHECK(read_bytes(file) == kNewText);
    }
}

TEST_CASE("in-place write: while another program maps the file, no tail of the old text stays")
{
    TemporaryFolder temporary;
    const fs::path file = temporary.path() / L"configs.json";
    write_bytes(file, kOldText);
    std::string text;
    {
        const MappedView view(file);
        CHECK(write_in_place(file, kNewText, ' '));
        text = read_bytes(file);
    }
    INFO(text);
    REQUIRE(text.size() >= kNewText.size());
    CHECK(text.compare(0, kNewText.size(), kNewText) == 0);
    CHECK(text.find_first_not_of(' ', kNewText.size()) == std::string::npos);
    if (text.size() == kNewText.size())
        MESSAGE("this system shortened the mapped file: only the length is checked");
}
