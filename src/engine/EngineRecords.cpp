/*
 * Turns the engine's value records into JSON objects and back. The two text helpers convert
 * strings in each direction, and MediaInfo builds on TrackInfo for its nested tracks. Decoding
 * reports no errors: for a plain field, a missing key or a value of the wrong type becomes an
 * empty text, zero or false, not the default the struct declares. Encoder and decoder spell their
 * keys separately, so a key renamed in one must be renamed in the other, or its value is silently
 * lost.
 */
#include "engine/EngineRecords.h"

#include <QJsonArray>

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }
std::string text(const QJsonValue& value) { return value.toString().toStdString(); }

} // namespace

QJsonObject TrackInfo::toJson() const
{
    // The int64_t fields are cast because qint64 is long long: where int64_t is long, the choice
    // of QJsonValue constructor would be ambiguous.
    return QJsonObject{
        {"mediaType", text(mediaType)},
        {"codec", text(codec)},
        {"codecName", text(codecName)},
        {"width", static_cast<qint64>(width)},
        {"height", static_cast<qint64>(height)},
        {"frameRate", frameRate},
        {"bitrate", bitrate},
        {"duration", duration},
        {"sampleCount", static_cast<qint64>(sampleCount)},
        {"isIntraOnly", isIntraOnly},
        {"frameRateNum", static_cast<qint64>(frameRateNum)},
        {"frameRateDen", static_cast<qint64>(frameRateDen)},
        {"isVFR", isVFR},
    };
}

TrackInfo TrackInfo::fromJson(const QJsonObject& o)
{
    TrackInfo t;
    t.mediaType = text(o.value("mediaType"));
    // An object without "codec" yields an empty text here, not "unknown".
    t.codec = text(o.value("codec"));
    t.codecName = text(o.value("codecName"));
    // toInteger gives 0 for a number with a fraction, such as 1920.5.
    t.width = o.value("width").toInteger();
    t.height = o.value("height").toInteger();
    t.frameRate = o.value("frameRate").toDouble();
    t.bitrate = o.value("bitrate").toDouble();
    t.duration = o.value("duration").toDouble();
    t.sampleCount = o.value("sampleCount").toInteger();
    t.isIntraOnly = o.value("isIntraOnly").toBool();
    t.frameRateNum = o.value("frameRateNum").toInteger();
    t.frameRateDen = o.value("frameRateDen").toInteger();
    t.isVFR = o.value("isVFR").toBool();
    return t;
}

QJsonObject MediaInfo::toJson() const
{
    QJsonArray audioArray;
    for (const TrackInfo& audio : audios)
        audioArray.append(audio.toJson());
    QJsonArray keys;
    for (double key : syncSamples)
        keys.append(key);
    // The pictures are not written, so a record that has them does not compare equal after a round
    // trip.
    return QJsonObject{
        {"url", text(url)},
        {"fileName", text(fileName)},
        {"container", text(container)},
        {"duration", duration},
        {"video", video.toJson()},
        {"audios", audioArray},
        {"syncSamples", keys},
        {"syncCount", static_cast<qint64>(syncCount)},
        {"avgGOP", avgGOP},
    };
}

MediaInfo MediaInfo::fromJson(const QJsonObject& o)
{
    MediaInfo m;
    m.url = text(o.value("url"));
    m.fileName = text(o.value("fileName"));
    m.container = text(o.value("container"));
    m.duration = o.value("duration").toDouble();
    m.video = TrackInfo::fromJson(o.value("video").toObject());
    for (const QJsonValue& audio : o.value("audios").toArray())
        m.audios.push_back(TrackInfo::fromJson(audio.toObject()));
    // A new MediaInfo starts with one sync sample at 0.0; without the clear, [0, 2] would decode
    // as 0, 0, 2.
    m.syncSamples.clear();
    for (const QJsonValue& key : o.value("syncSamples").toArray())
        m.syncSamples.push_back(key.toDouble());
    // Taken as stored, not counted from syncSamples, so the two may differ.
    m.syncCount = o.value("syncCount").toInteger();
    m.avgGOP = o.value("avgGOP").toDouble();
    return m;
}

QJsonObject TrimResult::toJson() const
{
    // The fields declared after method, such as droppedPackets and leftOutTracks, are not written;
    // fromJson leaves them at their defaults.
    return QJsonObject{
        {"output", text(output)},
        {"requestedStart", requestedStart},
        {"requestedEnd", requestedEnd},
        {"actualStart", actualStart},
        {"duration", duration},
        {"bytes", static_cast<qint64>(bytes)},
        {"elapsed", elapsed},
        {"method", text(method)},
    };
}

TrimResult TrimResult::fromJson(const QJsonObject& o)
{
    TrimResult r;
    r.output = text(o.value("output"));
    r.requestedStart = o.value("requestedStart").toDouble();
    r.requestedEnd = o.value("requestedEnd").toDouble();
    r.actualStart = o.value("actualStart").toDouble();
    r.duration = o.value("duration").toDouble();
    r.bytes = o.value("bytes").toInteger();
    r.elapsed = o.value("elapsed").toDouble();
    r.method = text(o.value("method"));
    return r;
}

QJsonObject VerifyReport::toJson() const
{
    QJsonObject o{
        {"identical", identical},
        {"framesChecked", static_cast<qint64>(framesChecked)},
    };
    // An unset value leaves the key out, as a 0 would read back as a mismatch at frame 0.
    if (firstMismatchFrame)
        o.insert("firstMismatchFrame", static_cast<qint64>(*firstMismatchFrame));
    o.insert("sourceCodec", text(sourceCodec));
    o.insert("outputCodec", text(outputCodec));
    o.insert("paramMatch", paramMatch);
    o.insert("note", text(note));
    if (unverifiedReason)
        o.insert("unverifiedReason", text(*unverifiedReason));
    return o;
}

VerifyReport VerifyReport::fromJson(const QJsonObject& o)
{
    VerifyReport r;
    r.identical = o.value("identical").toBool();
    r.framesChecked = o.value("framesChecked").toInteger();
    // A null counts as absent; toInteger would turn it into 0 and so report a mismatch at frame 0.
    if (o.contains("firstMismatchFrame") && !o.value("firstMismatchFrame").isNull())
        r.firstMismatchFrame = o.value("firstMismatchFrame").toInteger();
    r.sourceCodec = text(o.value("sourceCodec"));
    r.outputCodec = text(o.value("outputCodec"));
    r.paramMatch = o.value("paramMatch").toBool();
    r.note = text(o.value("note"));
    // Anything but a string leaves the reason unset. Even an empty text would set it and make
    // checked() false.
    if (o.contains("unverifiedReason") && o.value("unverifiedReason").isString())
        r.unverifiedReason = text(o.value("unverifiedReason"));
    return r;
}
