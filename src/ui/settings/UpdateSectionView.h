#pragma once

#include "store/Prefs.h"

#include <QWidget>
#include <functional>

class PrefsStore;
class QLabel;
class QPushButton;
class QueuedRefresh;
class ToggleRow;
class UpdateChecker;

// The update section of the General page: the launch-time check switch, the
// manual check button with the time of the last check, how the last manual
// check ended or, failing that, why the last check failed, and two notes.
// It only shows and forwards: the checking belongs to the checker, the
// button's action (a check that ends in an alert) to the application.
// Everything is read again from the preferences and the checker whenever
// either announces a change.
class UpdateSectionView : public QWidget {
    Q_OBJECT

public:
    explicit UpdateSectionView(PrefsStore& store, QWidget* parent = nullptr);
    UpdateSectionView(PrefsStore& store, UpdateChecker& checker, QWidget* parent = nullptr);
    ~UpdateSectionView() override;

    // Run by the check button; the application gives its manual check. The
    // button is never disabled here: a press during a running check is the
    // checker's to handle.
    std::function<void()> onCheck;

    // "上次检查 MM-dd HH:mm" in the local time zone, or "尚未检查".
    static QString lastCheckText(const Prefs& prefs);

    ToggleRow* checkSwitch() const { return switch_; }
    QPushButton* checkButton() const { return button_; }
    QLabel* lastCheckLabel() const { return lastCheck_; }
    QLabel* resultLabel() const { return result_; }
    QLabel* failureLabel() const { return failure_; }

private:
    void refresh();

    PrefsStore& store_;
    UpdateChecker& checker_;
    ToggleRow* switch_;
    QPushButton* button_;
    QLabel* lastCheck_;
    QLabel* result_;
    QLabel* failure_;
    QList<QLabel*> notes_;
    std::unique_ptr<QueuedRefresh> queued_;
};
