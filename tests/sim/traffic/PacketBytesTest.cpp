// A tag read without writing the packet gives what reading the written
// packet gives, whatever the tags' places, the reader's place and length,
// the frame's size or what else the sender writes; and it is known wherever
// the read lies inside one tag and nothing written after the tags reaches it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/traffic/PacketBytes.h"

namespace sim::traffic {
namespace {

// An IPv4/UDP header at the front (Ethernet, then IPv4 with a 20-byte header,
// then UDP), zeros after; all zeros when the header's marks do not fit.
std::vector<std::uint8_t> UdpTemplate(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size, 0);
    if (size > 14 + 9) {
        bytes[12] = 0x08;
        bytes[14] = 0x45;
        bytes[14 + 9] = 17;
    }
    return bytes;
}

struct TaggingSender {
    std::string name;
    std::size_t size = 64;
    TagState timeStamp{true, std::nullopt};
    TagState sequence{true, std::nullopt};
    bool growing = false;
    std::optional<PlannedField> field{};
    bool autoChecksums = false;
    bool finishes = false;
    // Reads the time stamp and sequence number where the defaults put them.
    bool readsDefaultsUnwritten = false;
};

std::shared_ptr<StreamRun> RunOf(const TaggingSender& sender)
{
    auto frame = std::make_shared<PlannedFrame>();
    frame->bytes = UdpTemplate(sender.size);
    frame->tags = {sender.timeStamp, sender.sequence};
    frame->field = sender.field;
    frame->l3AutoChecksum = frame->l4AutoChecksum = frame->l3AutoLength = frame->l4AutoLength = sender.autoChecksums;
    if (sender.growing) {
        frame->sizes = PlannedFrame::Sizes::Growing;
        frame->low = 20;
        frame->high = 80;
        frame->step = 7;
        frame->distinctSizes = 9;
    }
    auto run = std::make_shared<StreamRun>();
    run->seed = 42;
    run->frames.push_back(frame);
    if (sender.finishes) {
        run->finish = [](long long index, std::vector<std::uint8_t>& bytes) {
            bytes.back() = static_cast<std::uint8_t>(index * 3);
        };
    }
    return run;
}

PlannedField StepsThrough(std::int32_t offset, std::int32_t length)
{
    PlannedField field;
    field.offset = offset;
    field.length = length;
    field.minimum = 0;
    field.maximum = 1'000'000;
    field.start = 77;
    field.step = 12'345;
    return field;
}

// A read of the packet without writing it: none when its bytes must tell.
std::optional<std::optional<std::uint64_t>> ReadUnwritten(const StreamRun& run, long long index, long long size,
                                                          long long departureNs, long long position,
                                                          std::uint32_t length)
{
    const std::optional<TagRead> read =
        ReadWithoutWriting(TagsAsWritten(run, *run.frames[0], size), size, position, length);
    if (!read) {
        return std::nullopt;
    }
    return read->of(index, departureNs);
}

const TaggingSender kSenders[] = {
    {.name = "both tags where they go by default", .readsDefaultsUnwritten = true},
    {.name = "the time stamp alone", .sequence = {false, {}}},
    {.name = "the sequence number alone", .timeStamp = {false, {}}},
    {.name = "no tag", .timeStamp = {false, {}}, .sequence = {false, {}}},
    {.name = "the sequence number placed across the time stamp", .sequence = {true, 6}},
    {.name = "both placed on the same bytes", .timeStamp = {true, 20}, .sequence = {true, 16}},
    {.name = "tags reaching past the frame's start", .size = 10},
    {.name = "sizes growing from 20 to 80", .growing = true, .readsDefaultsUnwritten = true},
    {.name = "a field modifier over the tags", .field = StepsThrough(50, 8), .readsDefaultsUnwritten = true},
    {.name = "automatic lengths and checksums", .autoChecksums = true},
    {.name = "automatic fields over a frame the tags reach into",
     .size = 40,
     .timeStamp = {true, 30},
     .sequence = {true, 22},
     .autoChecksums = true},
    {.name = "a sender writing fields of its own", .finishes = true},
};

TEST(PacketBytesTest, ATagReadWithoutWritingThePacketGivesWhatItsWrittenBytesGive)
{
    for (const TaggingSender& sender : kSenders) {
        SCOPED_TRACE(sender.name);
        const std::shared_ptr<StreamRun> run = RunOf(sender);
        long long unwrittenReads = 0;
        for (long long index = 0; index < 40; ++index) {
            // Departures whose microseconds carry into every byte of the tag.
            const long long departureNs = 1'234'567'891'011'121LL + index * 987'654'321LL;
            const std::vector<std::uint8_t> bytes = PacketBytes(*run, index, departureNs);
            const auto size = static_cast<long long>(bytes.size());
            for (long long position = -1; position <= 34; ++position) {
                for (std::uint32_t length = 0; length <= 9; ++length) {
                    const auto unwritten = ReadUnwritten(*run, index, size, departureNs, position, length);
                    if (unwritten) {
                        unwrittenReads += unwritten->has_value() ? 1 : 0;
                        ASSERT_EQ(*unwritten, ReadFromEnd(bytes, position, length))
                            << "packet " << index << ", " << length << " bytes at " << position;
                    }
                }
            }
            if (sender.readsDefaultsUnwritten) {
                // The time stamp, the sequence number, and a time-stamp
                // reader's low bytes: the common reads never write the packet.
                for (const auto& [position, length] : {std::pair{8, 8u}, std::pair{12, 4u}, std::pair{4, 4u}}) {
                    const auto unwritten = ReadUnwritten(*run, index, size, departureNs, position, length);
                    ASSERT_TRUE(unwritten.has_value()) << length << " bytes at " << position;
                    ASSERT_TRUE(unwritten->has_value());
                }
                EXPECT_EQ(ReadUnwritten(*run, index, size, departureNs, 12, 4),
                          std::optional(std::optional(std::uint64_t(index))));
            }
        }
        if (sender.autoChecksums || sender.finishes || !(sender.timeStamp.enabled || sender.sequence.enabled)) {
            EXPECT_EQ(unwrittenReads, 0);
        } else {
            EXPECT_GT(unwrittenReads, 0);
        }
    }
}

} // namespace
} // namespace sim::traffic
