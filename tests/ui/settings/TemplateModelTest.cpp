/*
 * Checks the file name template in its two forms, the one the user types and the one the
 * preferences keep, and the chips that add or remove a token. The cases are tables of plain UTF-8
 * text, converted with fromUtf8 when they are run, and no widget is needed.
 */
#include "ui/settings/TemplateModel.h"

#include "store/Prefs.h"

#include <gtest/gtest.h>

namespace {

TEST(TemplateModel, DisplayAndStoredFormsConvertEveryWord)
{
    struct Case {
        const char* typed;  // the display form, as typed
        const char* stored; // what the preferences get
    } const cases[] = {
        {"原名", "{原名}"},
        {"{原名}", "{{原名}}"},
        {"原名原名", "{原名}{原名}"},
        {"原名_第", "{原名}_第"},
        {"原名_序号_时长_日期", "{原名}_{序号}_{时长}_{日期}"},
        {"clip-原", "clip-原"},
        {"", ""},
    };
    // Braces typed by hand are kept as text: {原名} is stored as {{原名}} and loses only the outer
    // pair when shown.
    for (const Case& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        EXPECT_EQ(TemplateModel::storedForm(typed), QString::fromUtf8(c.stored)) << c.typed;
        // Shown again, the field reads what was typed.
        EXPECT_EQ(TemplateModel::displayForm(TemplateModel::storedForm(typed)), typed) << c.typed;
    }
}

TEST(TemplateModel, ChipsRemoveAndAppendTokens)
{
    struct Case {
        const char* stored;
        const char* token;
        bool active;
        const char* result;
    } const cases[] = {
        {"{原名}", "{序号}", false, "{原名}_{序号}"},
        {"{原名}_{序号}", "{日期}", false, "{原名}_{序号}_{日期}"},
        {"{原名}_{序号}_{日期}", "{序号}", true, "{原名}_{日期}"},
        {"{原名}-{序号}", "{序号}", true, "{原名}-"},
        {"{原名}-", "{时长}", false, "{原名}-{时长}"},
        {"{原名}_", "{时长}", false, "{原名}_{时长}"},
        {"{原名}", "{原名}", true, "{原名}"},
        {"__{序号}__{原名}", "{序号}", true, "{原名}"},
        // An empty template counts as {原名} for removing, not for adding.
        {"", "{原名}", true, "{原名}"},
        {"", "{序号}", false, "{序号}"},
    };
    // Adding puts in an underscore unless the template is empty or already ends in a separator.
    // Removing tidies underscores but leaves a hyphen, and a template left with nothing becomes
    // {原名} again.
    for (const Case& c : cases)
        EXPECT_EQ(TemplateModel::toggledTemplate(QString::fromUtf8(c.stored), QString::fromUtf8(c.token), c.active),
                  QString::fromUtf8(c.result))
            << c.stored << " " << c.token;
}

TEST(TemplateModel, TheDefaultTemplateGivesTheDocumentedExample)
{
    const Prefs prefs;
    // The number is padded to two digits, so 2 gives _02; the extension is not part of
    // outputName().
    EXPECT_EQ(prefs.outputName(QStringLiteral("demo_sunset"), 2, true, 4.0) + QStringLiteral(".mp4"),
              QStringLiteral("demo_sunset_02.mp4"));
}

} // namespace
