/*
 * Writes the object module's starting data into guest memory, with image::Read giving the address
 * of each table. Texts are copied into fixed-size, zero-filled cells, and function tables receive
 * guest addresses rather than host pointers. The graph part must agree with the node code, which
 * later finds descriptors, factories and class texts by the same strides and offsets. Calling it
 * again puts the initial channel modes back and empties the report sinks.
 */
#include "game/guest/objects/module_data.h"

#include "game/guest/image_data.h"
#include "game/guest/objects/measure_readers.h"
#include "game/guest/objects/module_nodes.h"
#include "game/guest/objects/module_registers.h"
#include "game/guest/objects/module_reporter.h"
#include "game/guest/objects/module_rules.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::objects {
namespace {

// The text is cut to size - 1 characters and the cell zeroed first, so the last byte stays 0 and
// no older text shows behind a shorter one. `size` must be at least 1, as size - 1 would wrap at
// 0.
void LayText(const rex::Memory& memory, uint32_t address, uint32_t size, std::string_view text) {
  memory.Fill(address, 0, size);
  memory.WriteCString(address, text.substr(0, size - 1));
}

// The program graph's class tables, tables and texts.
void LayGraphData(const rex::Memory& memory) {
  using namespace image;
  // Class slots are numbered from 1 here, so slot 1 lies at offset 0 of its table and slot 3 at
  // offset 8.
  for (uint32_t c = 0; c < kNodeClassCount; ++c) {
    for (uint32_t slot = 1; slot <= kNodeClassSlots; ++slot) {
      memory.Write<uint32_t>(NodeClassTable(NodeClass(c)) + 4 * (slot - 1),
                             GraphFunctionAddress(NodeClassSlot(NodeClass(c), slot)));
    }
    // The texts lie in class order at a fixed stride, which lets ClassText turn a class number
    // into an address.
    LayText(memory, Read(kModuleNodeClassTextCopies) + kNodeClassTextSize * c, kNodeClassTextSize, kNodeClassTexts[c]);
  }
  for (uint32_t c = 0; c < kRegisterClassCount; ++c) {
    for (uint32_t slot = 1; slot <= kRegisterClassSlots; ++slot) {
      memory.Write<uint32_t>(RegisterClassTable(RegisterClass(c)) + 4 * (slot - 1),
                             GraphFunctionAddress(RegisterClassSlot(RegisterClass(c), slot)));
    }
  }
  // Entries are 8 bytes, the function and a zero word. Entry i takes GraphFunction(i), while
  // registration counts from kUnaryFactory, so the two agree only while kUnaryFactory is value 0.
  for (uint32_t i = 0; i < kModuleFactoryCount; ++i) {
    memory.Write<uint32_t>(Read(kModuleFactoryTable) + 8 * i, GraphFunctionAddress(GraphFunction(i)));
    memory.Write<uint32_t>(Read(kModuleFactoryTable) + 8 * i + 4, 0);
  }
  // ModuleCreateNode reads the factory index at +48 and ModuleKindFlags the flags at +0; both
  // offsets must change together with their readers.
  for (uint32_t kind = 0; kind < kModuleKindCount; ++kind) {
    const uint32_t descriptor = Read(kModuleOpDescriptorTable) + kModuleOpDescriptorSize * kind;
    memory.Fill(descriptor, 0, kModuleOpDescriptorSize);
    memory.Write<uint32_t>(descriptor, DescriptorFlags(kind));
    memory.Write<uint32_t>(descriptor + 48, uint32_t(DescriptorFactory(kind)));
    memory.Write<uint32_t>(Read(kModuleOpcodeTable) + 4 * kind, KindOpcode(kind));
  }
  for (uint32_t file = 0; file < kModuleFileCount; ++file) {
    const uint32_t entry = Read(kModuleFileTable) + kModuleFileEntrySize * file;
    const ModuleFileRow row = FileRow(file);
    memory.Fill(entry, 0, kModuleFileEntrySize);
    memory.Write<uint8_t>(entry + 6, row.group);
    memory.Write<uint8_t>(entry + 7, row.classByte);
    memory.Write<uint32_t>(entry + 8, GraphFunctionAddress(row.factory));
  }
  for (uint32_t i = 0; i < 3; ++i) memory.Write<uint32_t>(Read(kModuleLimits) + 4 * i, kModuleRegisterLimits[i]);
  // This word holds the map's address; the map itself is filled by the loop below.
  memory.Write<uint32_t>(Read(kModuleRegisterMapWord), Read(kModuleRegisterMap));
  for (uint32_t n = 0; n < kModuleRegisterMapCount; ++n) {
    memory.Write<uint32_t>(Read(kModuleRegisterMap) + 4 * n, RegisterMapEntry(n));
  }
  // Ids wrap round the input count: with a count of n, id n gets the same first word as id 0.
  for (uint32_t id = 0; id < kModuleSpecialSourceCount; ++id) {
    memory.Write<uint32_t>(Read(kModuleSpecialSources) + 8 * id, id % kModuleSpecialInputCount);
    memory.Write<uint32_t>(Read(kModuleSpecialSources) + 8 * id + 4, 0);
  }
  // Each code has one 16-byte case row and four 8-byte single-source pairs, 32 bytes in all. Code
  // 2, pair 3 therefore lies at 64 + 24 = 88.
  for (uint32_t code = 0; code < kModuleCodeCount; ++code) {
    const uint32_t row = Read(kModuleCodeCaseTable) + 16 * code;
    memory.Fill(row, 0, 16);
    memory.Write<int32_t>(row, kModuleCodeCases[code]);
    for (uint32_t pair = 0; pair < 4; ++pair) {
      const uint32_t single = Read(kModuleSingleSourceTable) + 32 * code + 8 * pair;
      memory.Write<uint32_t>(single, SingleSourceId(code, pair));
      memory.Write<uint32_t>(single + 4, SingleSourceSelectors(pair));
    }
  }
  for (uint32_t pair = 0; pair < kModuleSourcePairCount; ++pair) {
    for (uint32_t w = 0; w < 4; ++w) {
      memory.Write<uint32_t>(Read(kModuleSourcePairTable) + 16 * pair + 4 * w, kModuleSourcePairs[pair][w]);
    }
  }
  for (uint32_t m = 0; m < 8; ++m)
    memory.Write<uint32_t>(Read(kModuleMaskSelectorTable) + 4 * m, kModuleMaskSelectors[m]);
  // BaseRecord answers the address of this record: the node's byte size, then the number of class
  // slots.
  memory.Fill(Read(kModuleNodeRecord), 0, kModuleNodeRecord.size);
  memory.Write<uint32_t>(Read(kModuleNodeRecord), sizeof(ModuleNode));
  memory.Write<uint32_t>(Read(kModuleNodeRecord) + 4, kNodeClassSlots);
}

}  // namespace

void LayObjectModuleData(const rex::Memory& memory) {
  for (const image::ModuleTextCopy& copy : image::kModuleTextCopies) {
    memory.Fill(image::Read(*copy.copy), 0, copy.copy->size);
    memory.WriteCString(image::Read(*copy.copy), copy.text->text.substr(0, copy.copy->size - 1));
  }
  const uint32_t names = image::Read(image::kModuleRuleNames);
  const uint32_t copies = image::Read(image::kModuleRuleNameCopies);
  // Each name gets its own cell, and the pointer table refers to the cell: name 3's address is
  // stored at names + 12.
  for (uint32_t i = 0; i < image::kModuleRuleNameCount; ++i) {
    const uint32_t copy = copies + i * image::kModuleRuleNameSize;
    memory.Fill(copy, 0, image::kModuleRuleNameSize);
    memory.WriteCString(copy, image::kModuleRuleNameTexts[i].substr(0, image::kModuleRuleNameSize - 1));
    memory.Write<uint32_t>(names + 4 * i, copy);
  }
  for (uint32_t row = 0; row < image::kModuleRuleCount; ++row) {
    memory.Write<uint32_t>(image::Read(image::kModuleRuleTable) + 4 * row, ModuleRuleFunction(row));
  }
  for (uint32_t row = 0; row < image::kModuleMeasureReaderCount; ++row) {
    memory.Write<uint32_t>(image::Read(image::kModuleMeasureReaderTable) + 4 * row, ModuleMeasureFunction(row));
  }
  for (uint32_t i = 0; i < 16; ++i) {
    memory.Write<uint32_t>(image::Read(image::kMeasureRowTable) + 4 * i, image::kMeasureRowTableValues[i]);
  }
  for (int32_t channel = 0; channel < kModuleChannelCount; ++channel) {
    memory.Write<int32_t>(image::Read(image::kModuleChannelTable) + 4 * uint32_t(channel),
                          image::kModuleInitialChannelModes[channel]);
  }
  // Zero sinks mean none is installed, so a sink has to be set after this call or it is lost.
  memory.Fill(image::Read(image::kModuleReportSinks), 0, sizeof(ModuleReportSinks));
  LayGraphData(memory);
}

}  // namespace zt::guest::objects
