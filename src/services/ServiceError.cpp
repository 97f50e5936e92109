/*
 * Turns a failed service call into the text shown for it, whichever alternative of ServiceFailure
 * it holds.
 */
#include "services/ServiceError.h"

QString ServiceError::message() const
{
    switch (kind) {
    case Kind::badResponse:
        return QStringLiteral("服务返回 ") + QString::number(status);
    case Kind::network:
        return QStringLiteral("网络错误：") + detail;
    case Kind::decoding:
        return QStringLiteral("响应解析失败：") + detail;
    case Kind::rejected:
        return QStringLiteral("服务未接受反馈");
    case Kind::disabled:
        return QStringLiteral("服务未启用");
    }
    // Reached only when kind holds a value outside the enumerators; the text is then empty.
    return {};
}

QString failureText(const ServiceFailure& failure)
{
    if (const ServiceError* error = std::get_if<ServiceError>(&failure))
        return error->message();
    return std::get<QString>(failure);
}

QString timeoutText(int timeoutMilliseconds)
{
    // Dividing by 1000.0 keeps fractions of a second: 1500 gives 1.5.
    return QStringLiteral("超时（") + QString::number(timeoutMilliseconds / 1000.0) + QStringLiteral(" 秒）");
}
