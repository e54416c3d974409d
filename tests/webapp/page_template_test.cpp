/*
 * Checks RenderTemplate and HtmlEscape as pure functions on byte arrays. Placeholders are applied
 * in list order, each only at its first occurrence in the text as it stands after the earlier
 * replacements, and every line break ends up as CR LF. HtmlEscape must turn each markup character
 * into an entity, even one already inside an entity, and leave all other text untouched.
 */
#include "webapp/page_template.h"
#include "webapp/html_escape.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace rxwi {
namespace {

// Each case lists placeholders in the order they are applied; a non-empty page gains a final CR LF
// even without a break of its own, while an empty page stays empty.
TEST(RenderTemplate, ReplacesFirstOccurrencesInOrderWithCrLfLines) {
    const struct {
        const char* what;
        QByteArray page;
        std::vector<TPlaceholder> placeholders;
        QByteArray rendered;
    } cases[] = {
        {"line breaks of the page and of inserted texts become CR LF",
         "<p>\n[a]\r</p>",
         {{"[a]", "one\ntwo\r\nthree\rfour"}},
         "<p>\r\none\r\ntwo\r\nthree\r\nfour\r\n</p>\r\n"},
        {"only the first occurrence is replaced", "[e]|[e]", {{"[e]", "x"}}, "x|[e]\r\n"},
        {"a missing placeholder changes nothing", "a\n\nb", {{"[e]", "x"}}, "a\r\n\r\nb\r\n"},
        {"letter case counts", "[E]", {{"[e]", "x"}}, "[E]\r\n"},
        {"a placeholder brought in by an earlier one is replaced too",
         "[a] [b]",
         {{"[a]", "[b]"}, {"[b]", "B"}},
         "B [b]\r\n"},
        {"a later placeholder's text is not taken for an earlier one",
         "[a] [b]",
         {{"[b]", "[a]"}, {"[a]", "A"}},
         "A [a]\r\n"},
        {"a whole element is one placeholder",
         "<select><option>[vUserList]</option></select>",
         {{"<option>[vUserList]</option>", ""}},
         "<select></select>\r\n"},
        {"an empty page stays empty", "", {{"[a]", "x"}}, ""},
    };
    // SCOPED_TRACE names the failing case by its description, since all cases share one
    // expectation.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RenderTemplate(c.page, c.placeholders), c.rendered);
    }
}

TEST(HtmlEscape, LeavesNoCharacterThatFormsMarkup) {
    EXPECT_EQ(HtmlEscape("<b onclick=\"x('1')\">Мастер & Co</b>"),
              "&lt;b onclick=&quot;x(&#39;1&#39;)&quot;&gt;Мастер &amp; Co&lt;/b&gt;");
    // Escaping is not idempotent: the "&" of an existing entity is escaped again.
    EXPECT_EQ(HtmlEscape("&amp;"), "&amp;amp;");
    EXPECT_EQ(HtmlEscape("plain [vErrMsg] text\n"), "plain [vErrMsg] text\n");
}

}  // namespace
}  // namespace rxwi
