// What the inspector and the status footer say, worked out from the
// preferences and the model.
#include "ui/mainwindow/InspectorLabels.h"

#include "../../model/ModelTestSupport.h"

#include "model/AppState.h"
#include "model/MediaAssets.h"
#include "system/Scheduler.h"
#include "store/Loc.h"
#include "ui/mainwindow/DurationText.h"

#include <gtest/gtest.h>

using namespace inspectorlabels;

namespace {

// The fields not named here keep the defaults of Prefs.
Prefs prefsWith(const QString& mode, const QString& folder, const QString& nameTemplate)
{
    Prefs prefs;
    prefs.outputMode = mode;
    prefs.outputFolder = folder;
    prefs.nameTemplate = nameTemplate;
    return prefs;
}

} // namespace

TEST(InspectorLabelsTest, DestinationLabel)
{
    struct Case {
        QString mode, folder, label;
        // Whether the menu's source folder entry carries the mark. It goes with the label: true
        // wherever the exports land next to the sources, even if the mode says "folder" but no
        // folder is set.
        bool sourceChecked;
    };
    // A folder is shown by its last component, with a trailing slash ignored; the root has none
    // and stays "/". A mode that is not known counts as the source folder.
    const Case cases[] = {
        {"source", "", "原文件同目录", true},
        {"source", "/home/me/Exports", "原文件同目录", true},
        {"folder", "", "原文件同目录", true}, // exports go next to the sources
        {"folder", "/home/me/Exports", "Exports", false},
        {"folder", "/home/me/Exports/", "Exports", false},
        {"folder", "/", "/", false},
        {"folder", "/home/me/new\nline", "new⟨U+000A⟩line", false}, // a folder name cannot hide a part of itself
        {"other", "/home/me/Exports", "原文件同目录", true},
    };
    for (const Case& c : cases) {
        const Prefs prefs = prefsWith(c.mode, c.folder, "{原名}");
        EXPECT_EQ(destinationLabel(prefs), c.label) << c.mode.toStdString() << " " << c.folder.toStdString();
        EXPECT_EQ(sourceFolderChecked(prefs), c.sourceChecked) << c.mode.toStdString();
    }
}

TEST(InspectorLabelsTest, NamingLabel)
{
    // A template gets a name of its own only if it is exactly one placeholder. One extra
    // character, even a leading space, makes it custom, while an empty template counts as the
    // original name.
    const std::pair<QString, QString> cases[] = {
        {"", "原名"},
        {"{原名}", "原名"},
        {"{序号}", "序号"},
        {"{时长}", "时长"},
        {"{日期}", "日期"},
        {"{原名}{序号}", "自定义"},
        {"{原名}_cut", "自定义"},
        {" {原名}", "自定义"},
        {"abc", "自定义"},
    };
    for (const auto& [nameTemplate, label] : cases)
        EXPECT_EQ(namingLabel(prefsWith("source", "", nameTemplate)), label) << nameTemplate.toStdString();
    // The empty template is also read back as the placeholder itself, so that the menu has an
    // entry to mark.
    EXPECT_EQ(currentTemplate(prefsWith("source", "", "")), "{原名}");
}

TEST(InspectorLabelsTest, ProgressFractionAndFill)
{
    // A total of 0 gives 0 and not a division by zero, even when the done count is 5.
    EXPECT_DOUBLE_EQ(progressFraction(3, 4), 0.75);
    EXPECT_DOUBLE_EQ(progressFraction(0, 0), 0);
    EXPECT_DOUBLE_EQ(progressFraction(5, 0), 0);
    EXPECT_DOUBLE_EQ(progressFraction(4, 4), 1);
    EXPECT_DOUBLE_EQ(progressFillWidth(200, 0.75), 150);
    // The bar never gets thinner than 4: 1% of 200 would be 2, and 4 is drawn.
    EXPECT_DOUBLE_EQ(progressFillWidth(200, 0), 4);
    EXPECT_DOUBLE_EQ(progressFillWidth(200, 0.01), 4);
    EXPECT_EQ(progressCounter(0, 0), "0/0");
    EXPECT_EQ(progressCounter(3, 4), "3/4");
}

TEST(InspectorLabelsTest, DurationText)
{
    // Seconds are rounded to the nearest whole before they are split, so 59.5 carries into the
    // minute and 3599.5 into the hour, which adds the third field. 43261 seconds are 12 hours, 1
    // minute and 1 second. Negative input reads as zero.
    const std::pair<double, QString> cases[] = {
        {0, "00:00"},
        {75.4, "01:15"},
        {59.5, "01:00"},
        {3599.4, "59:59"},
        {3599.5, "01:00:00"},
        {3600 * 12 + 61, "12:01:01"},
        {-3, "00:00"},
        {-0.4, "00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(durationText(seconds), text) << seconds;
    // 3725 is 1 hour, 2 minutes and 5 seconds; the badge form writes the hour without a leading
    // zero.
    EXPECT_EQ(durationText(3725, durationformat::badge), "1:02:05");
}

TEST(InspectorLabelsTest, SelectionSummaryAndTotal)
{
    // Declared before the state that is built on it, so it is destroyed after it.
    ManualScheduler scheduler;
    AppState state(scheduler);
    EXPECT_EQ(selectionSummary(state), L("未选择"));
    EXPECT_EQ(totalDuration(state), "00:00");

    // One id selected while the list is empty: the count form, total 0.
    state.setSelection({QUuid::createUuid()});
    // The count comes from the selection and the duration from the sources found for it, so an id
    // without a source adds 1 to the one and nothing to the other.
    EXPECT_EQ(selectionSummary(state), Lf("已选 %d 条 · 合计 %@", 1, QStringLiteral("00:00")));

    SourceItem first = modeltest::makeItem("a.mp4", 75.4);
    SourceItem second = modeltest::makeItem("b.mp4", 30);
    state.setSources({first, second});
    state.select(first.id(), false, false, {});
    // The file is not there: its size reads as 0.
    EXPECT_EQ(selectionSummary(state),
        Lf("已选 1 条 · %@ · %@", QStringLiteral("01:15"), MediaAssets::fileSizeText(first.url())));
    // The total covers the whole list, not the selection: 75.4 + 30 is 105.4 seconds, shown as
    // 01:45, although one source is selected.
    EXPECT_EQ(totalDuration(state), "01:45");

    // With true as the second argument the source joins the selection; with false, as above, it
    // replaces it.
    state.select(second.id(), true, false, {});
    EXPECT_EQ(selectionSummary(state), Lf("已选 %d 条 · 合计 %@", 2, QStringLiteral("01:45")));
}
