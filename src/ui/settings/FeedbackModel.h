#pragma once

#include "services/FeedbackQueue.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The feedback form: the chosen kind, the three texts and the line shown
// beside the send button. Main thread only.
class FeedbackModel : public QObject {
    Q_OBJECT

public:
    // Puts one message into the queue; says whether it was kept.
    using Enqueue = std::function<FeedbackQueue::Saved(const FeedbackPayload&)>;

    struct Kind {
        QString value; // "bug", "idea", "other"
        QString label; // Chinese, looked up when shown
    };
    static const std::vector<Kind>& kinds();

    // An empty `enqueue` puts messages into FeedbackQueue::shared().
    explicit FeedbackModel(Enqueue enqueue = {}, QObject* parent = nullptr);

    const QString& formKind() const { return formKind_; }
    const QString& formTitle() const { return formTitle_; }
    const QString& formBody() const { return formBody_; }
    const QString& formContact() const { return formContact_; }
    const std::optional<QString>& result() const { return result_; }

    void setFormKind(const QString& kind);
    void setFormTitle(const QString& title);
    void setFormBody(const QString& body);
    void setFormContact(const QString& contact);

    // The send button. A description of nothing but blanks is refused with
    // a hint; otherwise the message is queued on the next turn of the loop
    // and the texts are cleared, or, when the queue could not keep it, the
    // texts stay and the line says why.
    void submit();

    // The page is shown again after another page. What the user wrote is a
    // draft and stays until it is sent or cleared by hand; only the line
    // about the last press goes. A form with no text starts fresh.
    void resumeAfterLeaving();

    // The program's version, "-" when it has none.
    static QString appVersion();
    // The system this program runs on.
    static QString operatingSystem() { return QStringLiteral("Linux"); }

signals:
    // After any field changed.
    void changed();

private:
    void setResult(QString text);

    Enqueue enqueue_;
    QString formKind_ = QStringLiteral("bug");
    QString formTitle_;
    QString formBody_;
    QString formContact_;
    std::optional<QString> result_;
};
