// The settings file's text on Windows: decoded in the system's ANSI code
// page, and refused whole when any byte sequence is no text there.

#include "platform/code_page_text.h"

#include <doctest/doctest.h>

#include "platform/windows_headers.h"

TEST_CASE("settings text in the Western code page")
{
    REQUIRE(GetACP() == 1252u);
    CHECK(utf8_from_ansi_code_page("{\"image_path\": \"D:\\\\caf\xe9.img\"}")
          == std::optional<std::string>("{\"image_path\": \"D:\\\\caf\xc3\xa9.img\"}"));
    CHECK(utf8_from_ansi_code_page("") == std::optional<std::string>(""));
}

TEST_SUITE("code_page_936")
{
    TEST_CASE("settings text in the Chinese code page: a byte sequence that is no text refuses the file")
    {
        REQUIRE(GetACP() == 936u);
        // 固件 in the code page, and in UTF-8.
        CHECK(utf8_from_ansi_code_page("{\"image_path\": \"D:\\\\\xb9\xcc\xbc\xfe.img\"}")
              == std::optional<std::string>("{\"image_path\": \"D:\\\\\xe5\x9b\xba\xe4\xbb\xb6.img\"}"));
        const char *const broken[] = {
            "{\"image_path\": \"\x81\"}",    // a lead byte with no second byte of its pair
            "{\"image_path\": \"\x81\x7f\"}", // one that cannot follow it
            "{\"burn_reboot\": 1}\x81",      // cut short at the very end
        };
        for (const char *text : broken) {
            INFO(text);
            CHECK(utf8_from_ansi_code_page(text) == std::nullopt);
        }
    }
}
