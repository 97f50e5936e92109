#pragma once

#include <QObject>
#include <QMessageBox>
#include <QPointer>

#include <optional>

class AppState;

class QWidget;

// The alert "无法导出" that shows the model's pre-export problem while one is
// set: its message as the model wrote it and one button, "知道了". However the
// alert goes away (the button, Escape, the window's close button), the
// problem is cleared; a new problem brings it back.
class ExportProblemAlert : public QObject {
    Q_OBJECT

public:
    // The alert is window-modal on `host`'s window.
    ExportProblemAlert(AppState& state, QWidget* host);
    ~ExportProblemAlert() override;

    // The alert on screen, if any.
    QMessageBox* box() const { return box_; }

private:
    void problemChanging(const std::optional<QString>& problem);
    void dismissed();

    AppState& state_;
    QWidget* host_;
    QPointer<QMessageBox> box_;
};
