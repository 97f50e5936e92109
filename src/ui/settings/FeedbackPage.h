#pragma once

#include "services/FeedbackQueue.h"
#include "ui/settings/FeedbackModel.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QAbstractButton;

// The Feedback page of the settings window: kind chips, title, description,
// contact, the send button with its result line, and a note that says what
// becomes of a message. A page made on its own owns its form model.
class FeedbackPage : public QWidget {
    Q_OBJECT

public:
    struct Setup {
        // The form to show, kept by someone else; none: the page makes its
        // own (with `enqueue`).
        FeedbackModel* model = nullptr;
        // Where messages go; empty: the shared feedback queue.
        std::function<FeedbackQueue::Saved(const FeedbackPayload&)> enqueue;
        // Whether queued messages are sent on their own (the network
        // services are on); empty: asks the service hub.
        std::function<bool()> sendsAutomatically;
    };

    explicit FeedbackPage(QWidget* parent = nullptr);
    FeedbackPage(Setup setup, QWidget* parent = nullptr);

    // The page for the settings window's feedback slot, `owner` being its
    // root view. The form lives on the root view, so a rebuild of the same
    // page (a theme switch) keeps what is being typed, and so does a visit
    // to another page or closing and reopening the window: the draft stays
    // until it is sent or cleared by hand (FeedbackModel::resumeAfterLeaving).
    static FeedbackPage* forSettingsView(QWidget* owner);

    FeedbackModel& model() { return *model_; }

    // For tests and the screenshot harness.
    QLineEdit* titleField() const { return title_; }
    QPlainTextEdit* bodyEditor() const { return body_; }
    QLineEdit* contactField() const { return contact_; }
    QAbstractButton* sendButton() const { return send_; }
    QLabel* resultLabel() const { return result_; }
    QLabel* noteLabel() const { return note_; }
    QAbstractButton* kindChip(const QString& kind) const;

    // The note under the form, by whether messages are sent on their own.
    static QString noteText(bool sendsAutomatically);

private:
    void syncFromModel();
    void restyle();

    QPointer<FeedbackModel> model_;
    QLineEdit* title_ = nullptr;
    QPlainTextEdit* body_ = nullptr;
    QLineEdit* contact_ = nullptr;
    QAbstractButton* send_ = nullptr;
    QLabel* result_ = nullptr;
    QLabel* note_ = nullptr;
    std::vector<QAbstractButton*> chips_;
};
