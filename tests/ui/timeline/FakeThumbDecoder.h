#pragma once

#include "ui/timeline/ThumbCache.h"

#include <QColor>
#include <QImage>
#include <QSet>
#include <atomic>
#include <memory>
#include <mutex>

// A decoder without media: every image is a small picture whose red channel
// tells the time (fast) or whose green channel tells the frame (exact). A URL
// containing "broken" decodes nothing. Counts how many clips were opened, and
// how many open decoders hold decoding memory (from a decode until they are
// told to let it go) and how often they were told.
struct FakeThumbDecoders {
    std::shared_ptr<std::atomic<int>> opened = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> decodes = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> holding = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> releases = std::make_shared<std::atomic<int>>(0);
    // Held by a test to keep decodes waiting.
    std::shared_ptr<std::mutex> gate = std::make_shared<std::mutex>();

    ThumbCache::DecoderFactory factory() const
    {
        return [fake = *this](const QString& url) -> std::unique_ptr<ThumbCache::Decoder> {
            fake.opened->fetch_add(1);
            return std::make_unique<Decoder>(url, fake);
        };
    }

    class Decoder : public ThumbCache::Decoder {
    public:
        Decoder(const QString& url, const FakeThumbDecoders& fake)
            : broken_(url.contains(QLatin1String("broken"))), decodes_(fake.decodes), holdingCount_(fake.holding),
              releases_(fake.releases), gate_(fake.gate)
        {
        }
        ~Decoder() override { letGo(); }
        void releaseDecodingMemory() override
        {
            releases_->fetch_add(1);
            letGo();
        }
        QImage fastImage(double seconds) override { return picture(QColor(static_cast<int>(seconds * 4) % 256, 0, 0)); }
        QImage exactImage(int64_t frame, const FrameGrid&) override
        {
            return picture(QColor(0, static_cast<int>(frame % 256), 0));
        }

    private:
        QImage picture(const QColor& color)
        {
            { const std::lock_guard wait(*gate_); }
            decodes_->fetch_add(1);
            if (!holding_)
                holdingCount_->fetch_add(1);
            holding_ = true;
            if (broken_)
                return {};
            QImage image(16, 9, QImage::Format_RGB32);
            image.fill(color);
            return image;
        }
        void letGo()
        {
            if (holding_)
                holdingCount_->fetch_sub(1);
            holding_ = false;
        }
        bool broken_;
        bool holding_ = false;
        std::shared_ptr<std::atomic<int>> decodes_;
        std::shared_ptr<std::atomic<int>> holdingCount_;
        std::shared_ptr<std::atomic<int>> releases_;
        std::shared_ptr<std::mutex> gate_;
    };
};
