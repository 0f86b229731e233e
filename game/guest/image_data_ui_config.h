/*
 * Names fixed places in the game's image and the value each one holds, for the code that reads
 * interface descriptions and enumerations. An entry gives a label, an address, a size in bytes
 * that counts the closing zero, and a text; the one float declared here is pi / 180, so 90 degrees
 * times it gives about 1.5708 radians. Control never runs through here: the constants are gathered
 * by address in one array at the end. String, Float, Value and kMinutesToSeconds must already be
 * declared, so this header has to come after image_data.h.
 */
#pragma once
// The registry's entries for the interface's readers of script tables and
// data files: the description keys of elements, quads, tracks and steps,
// the colour scan format, the angle factor, and the enumeration tables'
// names and keys. Included by image_data_ui.h; the rules of image_data.h
// hold. The key texts are our own; each fits its place in the image.
#include <cstdint>

namespace zt::guest::image {

// The scan format of colour texts: four integers, filling its 12 bytes.
inline constexpr String kUiColourScanFormat{"interface colour scan format", 0x82003B88, 12, "%d %d %d %d"};

// --- Element descriptions -------------------------------------------------------------
// The type number's key (kElementTypeKey, 0x82003C0C) also names a step's kind.
inline constexpr String kElementKeyX{"element key x", 0x82003C98, 4, "x"};
// Within a group the addresses mostly fall as the declarations go on, and the places touch: y at
// 0x82003C94 plus its 4 bytes is 0x82003C98, where x starts. A size raised here would therefore
// claim bytes of the entry declared before it.
inline constexpr String kElementKeyY{"element key y", 0x82003C94, 4, "y"};
inline constexpr String kElementKeyZ{"element key z", 0x82003C90, 4, "z"};
inline constexpr String kElementKeyWidth{"element key width", 0x82003C88, 8, "width"};
// Six letters and the closing zero take 7 of the 8 bytes, so one more letter is the most this
// place can take.
inline constexpr String kElementKeyHeight{"element key height", 0x82003C80, 8, "height"};
inline constexpr String kElementKeyAnchor{"element key anchor", 0x82003C78, 8, "anchor"};
inline constexpr String kElementKeyUv{"element key texture coordinates", 0x82003C70, 8, "uv"};
// A separate key from "uv", with a 12-byte place: 0x82003C64 + 12 is 0x82003C70, where "uv"
// starts.
inline constexpr String kElementKeyUvList{"element key texture-coordinate list", 0x82003C64, 12, "uvList"};
inline constexpr String kElementKeyColour{"element key colour", 0x82003C5C, 8, "colour"};
// The element's key is the plural; a step uses the singular "track", which is another entry at
// another address.
inline constexpr String kElementKeyTracks{"element key tracks", 0x82003C54, 8, "tracks"};
// This place ends at 0x82003C3C, where the track key "mode" starts. The track keys mode, limit and
// reset fill the 24 bytes from there up to "tracks" at 0x82003C54, so element and track keys are
// interleaved in memory although they are grouped by use here.
inline constexpr String kElementKeySteps{"element key steps", 0x82003C34, 8, "steps"};

// A texture window (an element's texture-coordinate set, or a quad's).
inline constexpr String kTextureKeyId{"texture key id", 0x82003C2C, 8, "tex"};
// One letter and its closing zero need 2 of the 4 bytes; the size is that of the whole place, not
// the length of the text.
inline constexpr String kTextureKeyU{"texture key u", 0x82003C28, 4, "u"};
inline constexpr String kTextureKeyV{"texture key v", 0x82003C24, 4, "v"};
inline constexpr String kTextureKeyWidth{"texture key width", 0x82003C1C, 8, "uWidth"};
// Seven letters and the closing zero use all 8 bytes, so this text can't grow at all. The place
// ends at 0x82003C1C, where "uWidth" starts.
inline constexpr String kTextureKeyHeight{"texture key height", 0x82003C14, 8, "vHeight"};

// A track description; its start value's key is also a step's start time.
inline constexpr String kTrackKeyMode{"track key mode", 0x82003C3C, 8, "mode"};
inline constexpr String kTrackKeyLimit{"track key limit", 0x82003C44, 8, "limit"};
// Lies apart from the other track keys, between the step keys "duration" (0x82003BF0 + 12 =
// 0x82003BFC) and "when" (0x82003C04). Since tracks and steps share this one text, changing it
// changes the key for both.
inline constexpr String kTrackKeyStart{"track key start", 0x82003BFC, 8, "start"};
inline constexpr String kTrackKeyReset{"track key reset", 0x82003C4C, 8, "reset"};

// A transform step description.
inline constexpr String kStepKeyCondition{"step key condition", 0x82003C04, 8, "when"};
// Eight letters need 9 bytes with the closing zero, which is why an 8-byte place would not do;
// this one has 12.
inline constexpr String kStepKeyDuration{"step key duration", 0x82003BF0, 12, "duration"};
inline constexpr String kStepKeyTrack{"step key track", 0x82003BE8, 8, "track"};
inline constexpr String kStepKeyFromX{"step key from x", 0x82003BE0, 8, "fromX"};
inline constexpr String kStepKeyFromY{"step key from y", 0x82003BD8, 8, "fromY"};
inline constexpr String kStepKeyFromZ{"step key from z", 0x82003BD0, 8, "fromZ"};
// The three "to" keys have 4-byte places, filled exactly by three letters and the closing zero,
// while the "from" keys have 8. A longer spelling fits only the "from" keys.
inline constexpr String kStepKeyToX{"step key to x", 0x82003BCC, 4, "toX"};
inline constexpr String kStepKeyToY{"step key to y", 0x82003BC8, 4, "toY"};
inline constexpr String kStepKeyToZ{"step key to z", 0x82003BC4, 4, "toZ"};
// The same text as enumeration 3's key 0, but a separate entry: this place has 4 bytes, that one
// 12. Changing one leaves the other as it is.
inline constexpr String kStepKeyFromColour{"step key from colour", 0x82003BB8, 4, "c0"};
// Also spelled like a key of enumeration 3, and equally independent of it. Three characters and
// the closing zero is the limit here.
inline constexpr String kStepKeyToColour{"step key to colour", 0x82003BB4, 4, "c1"};
// A rotation step's angles are given in degrees.
inline constexpr Float kStepAngleFactor{"step angle factor", 0x82003BC0, 0.017453292f};
// The default track's length (the image's 60.0).
inline constexpr const Float& kStepDefaultTrackLength = kMinutesToSeconds;  // 0x82000BA0

// A quad's style description.
inline constexpr String kStyleKey{"style key", 0x820061D8, 8, "style"};
inline constexpr String kStyleKeyShader{"style key shader", 0x820061D0, 8, "shader"};
// The place is 12 bytes although the text needs 6: 0x820061C4 + 12 is 0x820061D0, where "shader"
// starts.
inline constexpr String kStyleKeyBlend{"style key blend", 0x820061C4, 12, "blend"};
// Fills its 8 bytes exactly, as do the next two, so the number can't gain a second digit without
// shortening the word.
inline constexpr String kStyleKeyColour0{"style key colour 0", 0x820061BC, 8, "colour0"};
inline constexpr String kStyleKeyColour1{"style key colour 1", 0x820061B4, 8, "colour1"};
inline constexpr String kStyleKeyColour2{"style key colour 2", 0x820061AC, 8, "colour2"};

// --- Enumeration tables -------------------------------------------------------------------
// Published into the constant root table (kConstantRootTable). Sub-table
// 12's name is kFireworkKey9 and sub-table 6's key 4 is kFireworkKey3, the
// image's same texts.
inline constexpr String kUiEnumName1{"enumeration 1 name", 0x820040B8, 12, "ElementType"};
// From here the number in a constant's name is the enumeration's, and the number after "Key" is
// the key's within it. Neither is stored in the entry, which carries only label, address, size and
// text.
inline constexpr String kUiEnumName2{"enumeration 2 name", 0x820040B0, 8, "Enum2"};
inline constexpr String kUiEnum2Key0{"enumeration 2 key 0", 0x820040A4, 12, "b0"};
inline constexpr String kUiEnum2Key1{"enumeration 2 key 1", 0x82004098, 12, "b1"};
inline constexpr String kUiEnum2Key2{"enumeration 2 key 2", 0x8200408C, 12, "b2"};
inline constexpr String kUiEnum2Key3{"enumeration 2 key 3", 0x82004080, 12, "b3"};
// The sizes of this group's places vary between 12 and 16 bytes, so a new address can't be worked
// out from the key number with a fixed step.
inline constexpr String kUiEnum2Key4{"enumeration 2 key 4", 0x82004070, 16, "b4"};
inline constexpr String kUiEnum2Key5{"enumeration 2 key 5", 0x82004060, 16, "b5"};
inline constexpr String kUiEnum2Key6{"enumeration 2 key 6", 0x82004054, 12, "b6"};
inline constexpr String kUiEnum2Key7{"enumeration 2 key 7", 0x82004044, 16, "b7"};
inline constexpr String kUiEnum2Key8{"enumeration 2 key 8", 0x82004034, 16, "b8"};
inline constexpr String kUiEnum2Key9{"enumeration 2 key 9", 0x82004024, 16, "b9"};
inline constexpr String kUiEnum2Key10{"enumeration 2 key 10", 0x82004014, 16, "b10"};
inline constexpr String kUiEnum2Key11{"enumeration 2 key 11", 0x82004004, 16, "b11"};
inline constexpr String kUiEnumName3{"enumeration 3 name", 0x82003FF8, 12, "Enum3"};
inline constexpr String kUiEnum3Key0{"enumeration 3 key 0", 0x82003FEC, 12, "c0"};
inline constexpr String kUiEnum3Key1{"enumeration 3 key 1", 0x82003FE0, 12, "c1"};
inline constexpr String kUiEnum3Key2{"enumeration 3 key 2", 0x82003FD8, 8, "c2"};
inline constexpr String kUiEnum3Key3{"enumeration 3 key 3", 0x82003FD0, 8, "c3"};
inline constexpr String kUiEnum3Key4{"enumeration 3 key 4", 0x82003FC4, 12, "c4"};
inline constexpr String kUiEnum3Key5{"enumeration 3 key 5", 0x82003FB8, 12, "c5"};
// The smallest place in this group: 4 bytes, ending at 0x82003FB8, where key 5 starts.
inline constexpr String kUiEnum3Key6{"enumeration 3 key 6", 0x82003FB4, 4, "c6"};
inline constexpr String kUiEnum3Key7{"enumeration 3 key 7", 0x82003FAC, 8, "c7"};
inline constexpr String kUiEnum3Key8{"enumeration 3 key 8", 0x82003FA4, 8, "c8"};
inline constexpr String kUiEnumName4{"enumeration 4 name", 0x82003F98, 12, "Enum4"};
inline constexpr String kUiEnum4Key0{"enumeration 4 key 0", 0x82003F90, 8, "d0"};
inline constexpr String kUiEnum4Key1{"enumeration 4 key 1", 0x82003F88, 8, "d1"};
inline constexpr String kUiEnum4Key2{"enumeration 4 key 2", 0x82003F80, 8, "d2"};
inline constexpr String kUiEnumName5{"enumeration 5 name", 0x82003F74, 12, "Enum5"};
inline constexpr String kUiEnum5Key0{"enumeration 5 key 0", 0x82003F6C, 8, "e0"};
inline constexpr String kUiEnum5Key1{"enumeration 5 key 1", 0x82003F64, 8, "e1"};
// Only 4 bytes, against 8 for the two keys before it, so a text here is limited to three
// characters.
inline constexpr String kUiEnum5Key2{"enumeration 5 key 2", 0x82003F60, 4, "e2"};
inline constexpr String kUiEnumName6{"enumeration 6 name", 0x82003F54, 12, "Enum6"};
// Numbering starts at 1, so the key number is not a position counted from the first entry declared
// here.
inline constexpr String kUiEnum6Key1{"enumeration 6 key 1", 0x82003F4C, 8, "f1"};
inline constexpr String kUiEnum6Key2{"enumeration 6 key 2", 0x82003F44, 8, "f2"};
inline constexpr String kUiEnum6Key3{"enumeration 6 key 3", 0x82003F3C, 8, "f3"};
// Follows key 3 directly in memory too: 0x82003F34 + 8 is 0x82003F3C, where key 3 starts. The text
// for key 4 therefore has no place in this run and comes from the shared entry named above.
inline constexpr String kUiEnum6Key5{"enumeration 6 key 5", 0x82003F34, 8, "f5"};
inline constexpr String kUiEnum6Key6{"enumeration 6 key 6", 0x82003F28, 12, "f6"};
inline constexpr String kUiEnum6Key7{"enumeration 6 key 7", 0x82003F1C, 12, "f7"};
inline constexpr String kUiEnumName7{"enumeration 7 name", 0x82003F10, 12, "Enum7"};
// The first key declared for this enumeration is number 3; code that pairs these entries with
// values must go by the number in the name, not by the order of declaration.
inline constexpr String kUiEnum7Key3{"enumeration 7 key 3", 0x82003F08, 8, "g3"};
// A 20-byte place for a 3-byte text: 0x82003EF4 + 20 is 0x82003F08, where key 3 starts.
inline constexpr String kUiEnum7Key4{"enumeration 7 key 4", 0x82003EF4, 20, "g4"};
inline constexpr String kUiEnum7Key5{"enumeration 7 key 5", 0x82003EE0, 20, "g5"};
inline constexpr String kUiEnum7Key6{"enumeration 7 key 6", 0x82003ED0, 16, "g6"};
inline constexpr String kUiEnum7Key7{"enumeration 7 key 7", 0x82003EC0, 16, "g7"};
inline constexpr String kUiEnum7Key8{"enumeration 7 key 8", 0x82003EAC, 20, "g8"};
inline constexpr String kUiEnum7Key9{"enumeration 7 key 9", 0x82003E98, 20, "g9"};
inline constexpr String kUiEnum7Key10{"enumeration 7 key 10", 0x82003E88, 16, "g10"};
inline constexpr String kUiEnum7Key11{"enumeration 7 key 11", 0x82003E78, 16, "g11"};
inline constexpr String kUiEnumName8{"enumeration 8 name", 0x82003E68, 16, "Enum8"};
inline constexpr String kUiEnum8Key0{"enumeration 8 key 0", 0x82003E60, 8, "h0"};
inline constexpr String kUiEnum8Key1{"enumeration 8 key 1", 0x82003E58, 8, "h1"};
inline constexpr String kUiEnum8Key2{"enumeration 8 key 2", 0x82003E50, 8, "h2"};
inline constexpr String kUiEnumName9{"enumeration 9 name", 0x82003E40, 16, "Enum9"};
inline constexpr String kUiEnum9Key0{"enumeration 9 key 0", 0x82003E38, 8, "i0"};
inline constexpr String kUiEnum9Key1{"enumeration 9 key 1", 0x82003E2C, 12, "i1"};
inline constexpr String kUiEnum9Key2{"enumeration 9 key 2", 0x82003E24, 8, "i2"};
inline constexpr String kUiEnum9Key3{"enumeration 9 key 3", 0x82003E1C, 8, "i3"};
// The addresses jump here from the 0x82003E00 range to 0x82006188, so the last two enumerations
// lie just below the style keys, which start at 0x820061AC, and not beside the other nine.
inline constexpr String kUiEnumName10{"enumeration 10 name", 0x82006188, 12, "Enum10"};
inline constexpr String kUiEnum10Key0{"enumeration 10 key 0", 0x8200617C, 12, "j0"};
inline constexpr String kUiEnum10Key1{"enumeration 10 key 1", 0x82006170, 12, "j1"};
inline constexpr String kUiEnum10Key2{"enumeration 10 key 2", 0x82006164, 12, "j2"};
// Six characters and the closing zero leave one byte of the 8 unused; the names of enumerations 3
// to 10 have at least 12.
inline constexpr String kUiEnumName11{"enumeration 11 name", 0x8200615C, 8, "Enum11"};
inline constexpr String kUiEnum11Key0{"enumeration 11 key 0", 0x8200614C, 16, "k0"};
inline constexpr String kUiEnum11Key1{"enumeration 11 key 1", 0x82006140, 12, "k1"};

// Holds a pointer to each entry declared above as its common base Value, so strings and the float
// can share one array. A new entry does not join by itself and must be added here by hand.
// kStepDefaultTrackLength is left out because it is only a reference to kMinutesToSeconds, not an
// entry of its own, and the shared texts mentioned above are likewise declared elsewhere.
inline constexpr const Value* kUiConfigValues[] = {
    &kUiColourScanFormat, &kElementKeyX, &kElementKeyY, &kElementKeyZ, &kElementKeyWidth, &kElementKeyHeight,
    &kElementKeyAnchor, &kElementKeyUv, &kElementKeyUvList, &kElementKeyColour, &kElementKeyTracks,
    &kElementKeySteps, &kTextureKeyId, &kTextureKeyU, &kTextureKeyV, &kTextureKeyWidth, &kTextureKeyHeight,
    &kTrackKeyMode, &kTrackKeyLimit, &kTrackKeyStart, &kTrackKeyReset, &kStepKeyCondition, &kStepKeyDuration,
    &kStepKeyTrack, &kStepKeyFromX, &kStepKeyFromY, &kStepKeyFromZ, &kStepKeyToX, &kStepKeyToY, &kStepKeyToZ,
    &kStepKeyFromColour, &kStepKeyToColour, &kStepAngleFactor, &kStyleKey, &kStyleKeyShader, &kStyleKeyBlend,
    &kStyleKeyColour0, &kStyleKeyColour1, &kStyleKeyColour2,
    &kUiEnumName1, &kUiEnumName2, &kUiEnum2Key0, &kUiEnum2Key1, &kUiEnum2Key2, &kUiEnum2Key3, &kUiEnum2Key4,
    &kUiEnum2Key5, &kUiEnum2Key6, &kUiEnum2Key7, &kUiEnum2Key8, &kUiEnum2Key9, &kUiEnum2Key10, &kUiEnum2Key11,
    &kUiEnumName3, &kUiEnum3Key0, &kUiEnum3Key1, &kUiEnum3Key2, &kUiEnum3Key3, &kUiEnum3Key4, &kUiEnum3Key5,
    &kUiEnum3Key6, &kUiEnum3Key7, &kUiEnum3Key8, &kUiEnumName4, &kUiEnum4Key0, &kUiEnum4Key1, &kUiEnum4Key2,
    &kUiEnumName5, &kUiEnum5Key0, &kUiEnum5Key1, &kUiEnum5Key2, &kUiEnumName6, &kUiEnum6Key1, &kUiEnum6Key2,
    &kUiEnum6Key3, &kUiEnum6Key5, &kUiEnum6Key6, &kUiEnum6Key7, &kUiEnumName7, &kUiEnum7Key3, &kUiEnum7Key4,
    &kUiEnum7Key5, &kUiEnum7Key6, &kUiEnum7Key7, &kUiEnum7Key8, &kUiEnum7Key9, &kUiEnum7Key10, &kUiEnum7Key11,
    &kUiEnumName8, &kUiEnum8Key0, &kUiEnum8Key1, &kUiEnum8Key2, &kUiEnumName9, &kUiEnum9Key0, &kUiEnum9Key1,
    &kUiEnum9Key2, &kUiEnum9Key3, &kUiEnumName10, &kUiEnum10Key0, &kUiEnum10Key1, &kUiEnum10Key2,
    &kUiEnumName11, &kUiEnum11Key0, &kUiEnum11Key1,
};

}  // namespace zt::guest::image
