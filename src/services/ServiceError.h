#pragma once

#include <QString>
#include <variant>

// The failures of the online services. Their messages are fixed Chinese
// texts shown as they stand, in both interface languages.
struct ServiceError {
    enum class Kind {
        badResponse, // an HTTP status outside 200-299
        network,     // no connection, time-out, refused address...
        decoding,    // the reply is not the JSON expected
        rejected,    // the service answered {"ok": false}
        disabled,
    };

    Kind kind = Kind::network;
    int status = 0; // badResponse
    QString detail; // network, decoding

    static ServiceError badResponse(int status) { return {Kind::badResponse, status, {}}; }
    static ServiceError network(QString text) { return {Kind::network, 0, std::move(text)}; }
    static ServiceError decoding(QString text) { return {Kind::decoding, 0, std::move(text)}; }
    static ServiceError rejected() { return {Kind::rejected, 0, {}}; }
    static ServiceError disabled() { return {Kind::disabled, 0, {}}; }

    bool operator==(const ServiceError&) const = default;

    // "服务返回 404", "网络错误：…", "响应解析失败：…", "服务未接受反馈", "服务未启用".
    QString message() const;
};

// What a service call failed with: one of the errors above, or the error of
// a lower layer passed on as it came (the local update file's decoder).
using ServiceFailure = std::variant<ServiceError, QString>;

QString failureText(const ServiceFailure& failure);

// How the services name a request that ran out of time: "超时（8 秒）", with
// the limit it had.
QString timeoutText(int timeoutMilliseconds);
