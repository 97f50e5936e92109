/*
 * Checks how file names are made fit to show: control characters are spelled out, right-to-left
 * names are wrapped for use in a sentence, and ampersands are doubled for menus.
 */
#include "store/DisplayName.h"

#include <gtest/gtest.h>

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(DisplayName, HiddenControlsBecomeVisibleAndRightToLeftNamesAreIsolated)
{
    struct Case {
        const char* name;
        const char* visible;
        bool isolated;
    };
    // Some literals are split before a "b" because a hex escape takes in every hex digit that
    // follows.
    const Case cases[] = {
        {"clip.mp4", "clip.mp4", false},
        {"new\nline.mp4", "new\xE2\x9F\xA8U+000A\xE2\x9F\xA9line.mp4", false},
        {"a\tb\x7f.mp4", "a\xE2\x9F\xA8U+0009\xE2\x9F\xA9" "b\xE2\x9F\xA8U+007F\xE2\x9F\xA9.mp4", false},
        {"\xE2\x80\xAEgnp.evil.mp4", "\xE2\x9F\xA8U+202E\xE2\x9F\xA9gnp.evil.mp4", false},
        {"x\xC2\x85y", "x\xE2\x9F\xA8U+0085\xE2\x9F\xA9y", false},
        {"a\xE2\x81\xA6" "b\xE2\x80\x8F", "a\xE2\x9F\xA8U+2066\xE2\x9F\xA9" "b\xE2\x9F\xA8U+200F\xE2\x9F\xA9", false},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 12.mp4", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 12.mp4", true}, // Hebrew
        {"\xE6\xBC\xA2\xE5\xAD\x97_01.mov", "\xE6\xBC\xA2\xE5\xAD\x97_01.mov", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = displayname::visible(u(c.name));
        EXPECT_EQ(shown, u(c.visible));
        // The replacement text must not itself bring in a hidden control.
        for (const QChar ch : shown)
            EXPECT_FALSE(displayname::isHiddenControl(ch.unicode())) << int(ch.unicode());
        const QString inSentence = displayname::isolated(u(c.name));
        // The isolating marks go around the visible form. The U+202E name gets none, since its
        // control is already spelled out.
        if (c.isolated)
            EXPECT_EQ(inSentence, QChar(0x2068) + shown + QChar(0x2069));
        else
            EXPECT_EQ(inSentence, shown);
    }
}

TEST(DisplayName, MenuItemsKeepTheirAmpersands)
{
    // Qt menus read a single ampersand as a shortcut mark and show a doubled one as one.
    EXPECT_EQ(displayname::forMenu(u("Tom & Jerry&.mp4")), u("Tom && Jerry&&.mp4"));
}

} // namespace
