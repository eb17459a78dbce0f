// Microsoft OS descriptor parsing on descriptor bytes built here: where a
// WinUSB device names its interface GUID, and nothing read past the bytes
// given however the lengths inside them lie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ms_os_descriptors.h"
#include "ms_os_builders.h"

namespace {

using namespace msos_test;

const std::string kGuid = "{A0C18B8B-194E-4DDB-B688-DF8BB90414F0}";

Bytes ExtendedProperties(uint32_t dataType, const std::string& name, const Bytes& data) {
    const Bytes nameBytes = Utf16({name}, false);
    Bytes section;
    Put32(section, 14 + nameBytes.size() + data.size());
    Put32(section, dataType);
    Put16(section, nameBytes.size());
    section.insert(section.end(), nameBytes.begin(), nameBytes.end());
    Put32(section, data.size());
    section.insert(section.end(), data.begin(), data.end());
    Bytes d;
    Put32(d, 10 + section.size());
    Put16(d, 0x0100);
    Put16(d, 0x0005);
    Put16(d, 1);
    d.insert(d.end(), section.begin(), section.end());
    return d;
}

TEST(MsOs20Capability, FoundAfterOtherCapabilities) {
    const Bytes bos = Bos(0x21, 0x00B2);
    const auto info = msos::FindMsOs20Capability(bos.data(), bos.size());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->vendorCode, 0x21);
    EXPECT_EQ(info->totalLength, 0x00B2);
}

TEST(MsOs20Capability, AbsentOrMalformedIsNotFound) {
    const Bytes wrongUuid = Bos(0x21, 0xB2, false);
    EXPECT_FALSE(msos::FindMsOs20Capability(wrongUuid.data(), wrongUuid.size()));
    Bytes zeroLength = Bos(0x21, 0xB2);
    zeroLength[5] = 0;  // the first capability claims no length: must not loop
    EXPECT_FALSE(msos::FindMsOs20Capability(zeroLength.data(), zeroLength.size()));
    Bytes notBos = Bos(0x21, 0xB2);
    notBos[1] = 0x02;
    EXPECT_FALSE(msos::FindMsOs20Capability(notBos.data(), notBos.size()));
    EXPECT_FALSE(msos::FindMsOs20Capability(nullptr, 0));
}

TEST(MsOs20Capability, TruncatedBosIsNotFound) {
    const Bytes bos = Bos(0x21, 0xB2);
    for (size_t n = 0; n < bos.size(); ++n) {
        const Bytes cut(bos.begin(), bos.begin() + static_cast<long>(n));  // exact size: ASan sees overreads
        EXPECT_FALSE(msos::FindMsOs20Capability(cut.data(), cut.size())) << n;
    }
}

struct SetCase {
    const char* name;
    Bytes set;
    std::string guid;
    int interfaceNumber;  // -1: not found
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class MsOs20SetTest : public ::testing::TestWithParam<SetCase> {};

TEST_P(MsOs20SetTest, FindsTheGuid) {
    const SetCase& c = GetParam();
    const auto match = msos::FindGuidInMsOs20Set(c.set.data(), c.set.size(), c.guid);
    if (c.interfaceNumber < 0) {
        EXPECT_FALSE(match);
    } else {
        ASSERT_TRUE(match);
        EXPECT_EQ(match->interfaceNumber, c.interfaceNumber);
    }
}

const Bytes kMultiGuids = Utf16({"{11111111-2222-3333-4444-555555555555}", kGuid}, true);
const Bytes kSingleGuid = Utf16({kGuid}, false);

INSTANTIATE_TEST_SUITE_P(
    MsOs, MsOs20SetTest,
    ::testing::Values(
        SetCase{"MultiInFunction", Set20(Property(7, "DeviceInterfaceGUIDs", kMultiGuids), 2), kGuid, 2},
        SetCase{"SingleAtDeviceLevel", Set20(Property(1, "DeviceInterfaceGUID", kSingleGuid), -1), kGuid, 0},
        SetCase{"CaseIgnored", Set20(Property(1, "DeviceInterfaceGUID", kSingleGuid), 1),
                "{a0c18b8b-194e-4ddb-b688-df8bb90414f0}", 1},
        SetCase{"OtherGuid", Set20(Property(7, "DeviceInterfaceGUIDs", kMultiGuids), 0),
                "{22222222-2222-3333-4444-555555555555}", -1},
        SetCase{"OtherProperty", Set20(Property(1, "FriendlyName", kSingleGuid), 0), kGuid, -1},
        SetCase{"MultiNameWithSingleType", Set20(Property(1, "DeviceInterfaceGUIDs", kSingleGuid), 0), kGuid, -1},
        SetCase{"GuidPrefixOnly", Set20(Property(1, "DeviceInterfaceGUID", Utf16({kGuid.substr(0, 20)}, false)), 0),
                kGuid, -1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(MsOs20Set, TruncatedOrLyingSetIsNotFound) {
    const Bytes set = Set20(Property(7, "DeviceInterfaceGUIDs", kMultiGuids), 2);
    for (size_t n = 0; n < set.size(); ++n) {
        const Bytes cut(set.begin(), set.begin() + static_cast<long>(n));
        EXPECT_FALSE(msos::FindGuidInMsOs20Set(cut.data(), cut.size(), kGuid)) << n;
    }
    // Each 16-bit length of the property made too large: nothing past the end.
    const size_t property = set.size() - Property(7, "DeviceInterfaceGUIDs", kMultiGuids).size();
    for (size_t field : {property, property + 6}) {
        Bytes lying = set;
        Set16(lying, field, 0xFFF0);
        EXPECT_FALSE(msos::FindGuidInMsOs20Set(lying.data(), lying.size(), kGuid)) << field;
    }
    Bytes zero = set;
    Set16(zero, 10, 0);  // a descriptor of length 0: must not loop
    EXPECT_FALSE(msos::FindGuidInMsOs20Set(zero.data(), zero.size(), kGuid));
}

TEST(MsOs10, StringDescriptorGivesTheVendorCode) {
    Bytes s = {18, 0x03};
    const Bytes sig = Utf16({"MSFT100"}, false);
    s.insert(s.end(), sig.begin(), sig.begin() + 14);
    s.push_back(0x42);
    s.push_back(0);
    const auto code = msos::ParseMsOs10String(s.data(), s.size());
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0x42);
    Bytes other = s;
    other[2] = 'N';
    EXPECT_FALSE(msos::ParseMsOs10String(other.data(), other.size()));
    EXPECT_FALSE(msos::ParseMsOs10String(s.data(), 17));
}

TEST(MsOs10, ExtendedPropertiesHoldTheGuid) {
    const Bytes multi = ExtendedProperties(7, "DeviceInterfaceGUIDs", kMultiGuids);
    EXPECT_TRUE(msos::FindGuidInMsOs10Properties(multi.data(), multi.size(), kGuid));
    const Bytes single = ExtendedProperties(1, "DeviceInterfaceGUID", kSingleGuid);
    EXPECT_TRUE(msos::FindGuidInMsOs10Properties(single.data(), single.size(), kGuid));
    EXPECT_FALSE(
        msos::FindGuidInMsOs10Properties(single.data(), single.size(), "{22222222-2222-3333-4444-555555555555}"));
    for (size_t n = 0; n < multi.size(); ++n) {
        const Bytes cut(multi.begin(), multi.begin() + static_cast<long>(n));
        EXPECT_FALSE(msos::FindGuidInMsOs10Properties(cut.data(), cut.size(), kGuid)) << n;
    }
    Bytes lying = multi;
    // Section at 10: size, type, name length, 42 name bytes, then the data
    // length at 62, made far larger than the section.
    lying[64] = 0xFF;
    EXPECT_FALSE(msos::FindGuidInMsOs10Properties(lying.data(), lying.size(), kGuid));
    Bytes zeroSection = multi;
    zeroSection[10] = zeroSection[11] = 0;
    EXPECT_FALSE(msos::FindGuidInMsOs10Properties(zeroSection.data(), zeroSection.size(), kGuid));
}

}  // namespace
