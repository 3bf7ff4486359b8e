#pragma once

#include <cstdint>
#include <span>

namespace vetlis {

// Reads a byte stream as the programmer's replies, whole frame by whole frame,
// while the tool re-synchronises the line. Every reply length the programmer
// can send is known (data 37 bytes on the wire, status and deselect 5, select
// and disconnect 4, identify 10), so a stale reply is dropped as one piece and
// its inner bytes are never read as the start of another frame.
struct ScannedReply {
    enum class Kind {
        Skip,        // not the start of any frame: drop Length bytes
        Stale,       // a whole reply of another exchange: drop Length bytes
        SelectReply, // a select reply: 4 bytes on the wire, echoing the select
        NeedMore,    // what is here could still become a longer frame
    };
    Kind What;
    std::size_t Length;
};

// Judges the frame at the front of bytes. Longer frames win: a select reply is
// only reported once no longer reply can start at the same place, that is when
// enough bytes are there to rule the longer ones out or the line has gone
// quiet (lineQuiet), since a reply arrives in one go.
ScannedReply ScanReply(std::span<const std::uint8_t> bytes, bool lineQuiet);

} // namespace vetlis
