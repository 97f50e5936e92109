#pragma once

#include "engine/MovieWriter.h"
#include "media/TransportPackets.h"

namespace enginetest {

// The other way a source is copied while one lives: a transport stream
// through the codec parsers, an MP4 or MOV through the muxer instead of our
// own movie writer. Off, it leaves the usual ways in place.
class OtherWay {
public:
    explicit OtherWay(bool on) : on_(on)
    {
        if (on_) {
            setMovieWriterEnabled(false);
            media::TransportPackets::setAllowed(false);
        }
    }
    ~OtherWay()
    {
        if (on_) {
            setMovieWriterEnabled(true);
            media::TransportPackets::setAllowed(true);
        }
    }
    OtherWay(const OtherWay&) = delete;
    OtherWay& operator=(const OtherWay&) = delete;

private:
    bool on_;
};

} // namespace enginetest
