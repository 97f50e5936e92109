#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <optional>

// The scrub image the preview pane would show in preference to its own still
// frame. Nothing in the program hands it an image today, so the pane always
// falls through to its still frame; the pane clears it whenever a new still
// frame arrives. The throttling fields are kept for the decoder that would
// fill it and keep their first values.
class ScrubPreviewer : public QObject {
    Q_OBJECT
public:
    static ScrubPreviewer& shared();

    const std::optional<QImage>& image() const { return image_; }
    void setImage(const std::optional<QImage>& value);

    std::optional<QString> pendingURL;
    std::optional<double> pendingTime;
    bool busy = false;
    double lastDecodeAt = 0;
    static constexpr double minInterval = 0.1;

signals:
    // Sent before the image is stored, also when it does not change.
    void imageWillChange(const std::optional<QImage>& newValue);

private:
    ScrubPreviewer() = default;
    std::optional<QImage> image_;
};
