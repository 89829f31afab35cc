#pragma once

namespace nembra {

// One tick's power figures, handed from the poll loop to whoever watches the battery.
struct PowerReading {
    int acLine = 255;          // 1 online, 0 offline, anything else unknown
    int percent = -1;          // 0..100 (all batteries as one), anything else unreadable
    int flag = 255;            // the battery flag: 128 no battery
    int remainingSeconds = -1; // on battery, -1 unknown
    int fullSeconds = -1;      // to a full charge, -1 unknown
    bool operator==(const PowerReading&) const = default;
};

} // namespace nembra
