/*
 * Holds the feedback form's fields and the message shown after sending, and hands finished
 * messages to a queue function. Setters and results emit changed(). submit() takes a snapshot of
 * the form and queues it on a later turn of the event loop, then clears the texts or reports the
 * failure.
 */
#include "ui/settings/FeedbackModel.h"

#include "store/Loc.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

const std::vector<FeedbackModel::Kind>& FeedbackModel::kinds()
{
    static const std::vector<Kind> table{
        {QStringLiteral("bug"), QStringLiteral("问题")},
        {QStringLiteral("idea"), QStringLiteral("建议")},
        {QStringLiteral("other"), QStringLiteral("其他")},
    };
    return table;
}

FeedbackModel::FeedbackModel(Enqueue enqueue, QObject* parent) : QObject(parent), enqueue_(std::move(enqueue))
{
    // An empty function means the shared queue; a caller can pass its own to receive the payloads
    // instead.
    if (!enqueue_)
        enqueue_ = [](const FeedbackPayload& payload) { return FeedbackQueue::shared().enqueue(payload); };
}

QString FeedbackModel::appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("-") : version;
}

void FeedbackModel::setFormKind(const QString& kind)
{
    formKind_ = kind;
    emit changed();
}

void FeedbackModel::setFormTitle(const QString& title)
{
    formTitle_ = title;
    emit changed();
}

void FeedbackModel::setFormBody(const QString& body)
{
    formBody_ = body;
    emit changed();
}

void FeedbackModel::setFormContact(const QString& contact)
{
    formContact_ = contact;
    emit changed();
}

void FeedbackModel::setResult(QString text)
{
    result_ = std::move(text);
    emit changed();
}

void FeedbackModel::resumeAfterLeaving()
{
    // A draft with any text keeps its kind; only an empty form goes back to "bug". The old result
    // is dropped in both cases.
    if (formTitle_.isEmpty() && formBody_.isEmpty() && formContact_.isEmpty())
        formKind_ = QStringLiteral("bug");
    result_.reset();
    emit changed();
}

void FeedbackModel::submit()
{
    // Text of spaces or line breaks only counts as empty, and nothing is queued.
    if (formBody_.trimmed().isEmpty()) {
        setResult(L(QStringLiteral("请写点内容再发送")));
        return;
    }
    // The typed texts are sent as typed; trimming only decided whether
    // there was anything to send.
    const FeedbackPayload payload{
        formKind_,
        formTitle_.isEmpty() ? L(QStringLiteral("未命名反馈")) : formTitle_,
        formBody_,
        formContact_,
        appVersion(),
        operatingSystem(),
    };
    // After the current event; the message is queued even when the page is
    // gone by then.
    QPointer<FeedbackModel> self(this);
    // The application is the timer's context, so destroying the model does not cancel the call.
    // The payload and the queue function are captured as copies for the same reason.
    QTimer::singleShot(0, QCoreApplication::instance(), [self, payload, enqueue = enqueue_] {
        const FeedbackQueue::Saved saved = enqueue(payload);
        // The message has been handed over by now; without a model there is no form to clear or
        // result to show.
        if (!self)
            return;
        // On failure the fields are left alone, so the user can send again without retyping.
        if (!saved) {
            self->setResult(L(QStringLiteral("反馈未能保存，内容仍在表单中：")) + saved.error);
            return;
        }
        // The fields are cleared directly, and the setResult() below emits one changed() for all
        // of it. The kind stays as chosen.
        self->formTitle_.clear();
        self->formBody_.clear();
        self->formContact_.clear();
        self->setResult(L(QStringLiteral("已收到，谢谢！")));
    });
}
