// The one decoder behind request paths (broken escapes kept), site paths and form
// fields (broken escapes refuse the text).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "server/FormBody.h"
#include "server/http/PercentDecoding.h"

namespace {

using ranking::BrokenEscape;
using ranking::percentDecoded;

// A table of encoded texts goes through percentDecoded twice, once per BrokenEscape mode, and a
// second test covers decodeFormText, which also turns a plus into a blank. A broken escape yields
// nullopt with Refuse; with Keep only its percent sign stays as text and decoding resumes at the
// next character, so "%%41" gives "%A".
TEST(PercentDecoding, DecodesEscapesAndTreatsBrokenOnesAsAsked) {
    struct Case {
        std::string text;
        std::optional<std::string> refused;  // with BrokenEscape::Refuse
        std::string kept;                    // with BrokenEscape::Keep
    };
    const std::vector<Case> cases = {
        {"/Ranking/a.php", "/Ranking/a.php", "/Ranking/a.php"},
        {"%2e%2E", "..", ".."},
        {"a%20b%2B", "a b+", "a b+"},
        {"%00", std::string(1, '\0'), std::string(1, '\0')},
        {"%", std::nullopt, "%"},
        {"ab%2", std::nullopt, "ab%2"},
        {"%G1%41", std::nullopt, "%G1A"},
        {"%%41", std::nullopt, "%A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(percentDecoded(c.text, BrokenEscape::Refuse), c.refused) << c.text;
        EXPECT_EQ(percentDecoded(c.text, BrokenEscape::Keep), c.kept) << c.text;
    }
}

TEST(PercentDecoding, FormTextReadsAPlusAsABlankAndAnEscapedPlusAsAPlus) {
    // The plus must become a blank before or while %2B is decoded; done afterwards, the decoded
    // plus would be lost too.
    EXPECT_EQ(ranking::decodeFormText("kim+lee%2B1"), "kim lee+1");
    EXPECT_EQ(ranking::decodeFormText("%+1"), std::nullopt);
}

}  // namespace
