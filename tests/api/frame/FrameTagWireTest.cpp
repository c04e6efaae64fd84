#include "api/frame/FrameTagWire.h"

#include <gtest/gtest.h>

#include "api/core/InvalidEnumException.h"

namespace API {
namespace {

// The wire's codes as the servers send them: the tables must keep these.
TEST(FrameTagWireTest, EachValueHasItsWireCodeBothWays)
{
    EXPECT_EQ(ToWire(FrameTagType::TimeStamp), packet::TimeStamp);
    EXPECT_EQ(ToWire(FrameTagType::SequenceNumber), packet::SequenceNumber);
    EXPECT_EQ(FromWire(packet::SequenceNumber), FrameTagType::SequenceNumber);

    EXPECT_EQ(ToWire(TimeStampFormat::Microseconds), packet::TagFormat::Microseconds);
    EXPECT_EQ(ToWire(TimeStampFormat::Microseconds_CRC), packet::TagFormat::Microseconds_CRC);
    EXPECT_EQ(ToWire(TimeStampFormat::TenNanoseconds), packet::TagFormat::TenNanoseconds);
    EXPECT_EQ(FromWire(packet::TagFormat::TenNanoseconds), TimeStampFormat::TenNanoseconds);

    EXPECT_EQ(ToWire(SequenceNumberFormat::SequenceNumber_0), packet::TagFormat::SequenceNumber_0);
    EXPECT_EQ(ToWire(SequenceNumberFormat::SequenceNumber_0_CRC), packet::TagFormat::SequenceNumber_0_CRC);
    EXPECT_EQ(FromWire(packet::TagFormat::SequenceNumber_0_CRC), SequenceNumberFormat::SequenceNumber_0_CRC);
}

TEST(FrameTagWireTest, ValuesOutsideTheTablesAreRefusedOnTheirOwnSide)
{
    EXPECT_THROW(ToWire(static_cast<FrameTagType>(2)), InvalidEnumException<FrameTagType>);
    EXPECT_THROW(FromWire(static_cast<packet::TagType>(2)), InvalidEnumException<packet::TagType>);
    EXPECT_THROW(FromWire(static_cast<packet::TagFormat::TimeStampFormat>(3)),
                 InvalidEnumException<packet::TagFormat::TimeStampFormat>);
    EXPECT_THROW(FromWire(static_cast<packet::TagFormat::SequenceNumberFormat>(2)),
                 InvalidEnumException<packet::TagFormat::SequenceNumberFormat>);
}

} // namespace
} // namespace API
