// The built bundle's information property list, read with libplist, holds
// exactly the keys of a Mac application with their values, and the icon it
// names is in the bundle as a well-formed icon file.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/property_list.h"

namespace platform {

namespace {

const std::string kBundle = NM_BUNDLE_DIR;

PropertyList builtInfo() {
  const std::optional<std::string> bytes = readFile(kBundle + "/Contents/Info.plist");
  return bytes ? parsePropertyList(*bytes) : PropertyList();
}

TEST(InfoPlistTest, HoldsEveryKeyOfAMacApplicationAndNoOther) {
  const std::map<std::string, std::string> strings = {
      {"CFBundleDisplayName", "Tessara Node"},  {"CFBundleExecutable", "node-manager"},
      {"CFBundleIconFile", "node-manager"},     {"CFBundleIdentifier", "com.tessara.node-manager"},
      {"CFBundleInfoDictionaryVersion", "6.0"}, {"CFBundleName", "Tessara Node"},
      {"CFBundlePackageType", "APPL"},          {"CFBundleShortVersionString", NM_APP_VERSION},
      {"CFBundleVersion", NM_APP_VERSION},      {"LSMinimumSystemVersion", "13.0"},
      {"NSPrincipalClass", "NSApplication"},
  };
  const std::set<std::string> booleansTrue = {"NSHighResolutionCapable"};

  PropertyList info = builtInfo();
  ASSERT_TRUE(info);
  ASSERT_EQ(plist_get_node_type(info.get()), PLIST_DICT);
  for (const auto& [key, value] : strings) {
    EXPECT_EQ(plistDictString(info, key.c_str()), value) << key;
  }
  for (const std::string& key : booleansTrue) {
    plist_t node = plist_dict_get_item(info.get(), key.c_str());
    ASSERT_NE(node, nullptr) << key;
    ASSERT_EQ(plist_get_node_type(node), PLIST_BOOLEAN) << key;
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    EXPECT_TRUE(value) << key;
  }

  // No key beyond those: a misspelt one would be ignored by macOS.
  std::set<std::string> keys;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(info.get(), &it);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(info.get(), it, &key, &value);
    if (key == nullptr) break;
    keys.insert(key);
    free(key);
  }
  free(it);
  std::set<std::string> expected = booleansTrue;
  for (const auto& entry : strings) expected.insert(entry.first);
  EXPECT_EQ(keys, expected);

  const std::optional<ItemInfo> executable = itemInfo(kBundle + "/Contents/MacOS/node-manager");
  EXPECT_TRUE(executable.has_value());
}

uint32_t bigEndian(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The width and height of the PNG in `bytes` (from its IHDR chunk), or
// absent when `bytes` is not a PNG.
std::optional<std::pair<uint32_t, uint32_t>> pngSize(const std::string& bytes) {
  const std::string signature = "\x89PNG\r\n\x1a\n";
  if (bytes.size() < 24 || bytes.compare(0, 8, signature) != 0) return std::nullopt;
  if (bytes.compare(12, 4, "IHDR") != 0) return std::nullopt;
  return std::make_pair(bigEndian(bytes, 16), bigEndian(bytes, 20));
}

TEST(InfoPlistTest, IconFileIsAWellFormedIcnsOfEverySize) {
  // Element types of icon files holding a PNG, with their size in pixels.
  const std::map<std::string, uint32_t> pixels = {
      {"icp4", 16},   {"icp5", 32}, {"icp6", 64}, {"ic07", 128}, {"ic08", 256}, {"ic09", 512},
      {"ic10", 1024}, {"ic11", 32}, {"ic12", 64}, {"ic13", 256}, {"ic14", 512},
  };
  PropertyList info = builtInfo();
  ASSERT_TRUE(info);
  const std::optional<std::string> name = plistDictString(info, "CFBundleIconFile");
  ASSERT_TRUE(name);
  const std::optional<std::string> icns =
      readFile(kBundle + "/Contents/Resources/" + *name + ".icns");
  ASSERT_TRUE(icns);
  ASSERT_GE(icns->size(), 8u);
  ASSERT_EQ(icns->substr(0, 4), "icns");
  ASSERT_EQ(bigEndian(*icns, 4), icns->size());

  std::set<std::string> types;
  for (size_t at = 8; at < icns->size();) {
    ASSERT_LE(at + 8, icns->size()) << "element header cut short at " << at;
    const std::string type = icns->substr(at, 4);
    const uint32_t length = bigEndian(*icns, at + 4);
    ASSERT_GE(length, 8u) << type;
    ASSERT_LE(at + length, icns->size()) << type;
    ASSERT_EQ(pixels.count(type), 1u) << "unknown element " << type;
    EXPECT_EQ(pngSize(icns->substr(at + 8, length - 8)),
              std::make_pair(pixels.at(type), pixels.at(type)))
        << type;
    EXPECT_TRUE(types.insert(type).second) << type << " twice";
    at += length;
  }
  // Finder, the Dock and the app switcher at 1x and 2x.
  for (const char* type :
       {"icp4", "ic11", "icp5", "ic12", "ic07", "ic13", "ic08", "ic14", "ic09", "ic10"}) {
    EXPECT_EQ(types.count(type), 1u) << type << " missing";
  }

  // The GTK window's icon is the same picture.
  const std::optional<std::string> png =
      readFile(kBundle + "/Contents/Resources/icons/hicolor/256x256/apps/tessara-node.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(pngSize(*png), std::make_pair(256u, 256u));
}

}  // namespace

}  // namespace platform
