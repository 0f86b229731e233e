#include "game/guest/objects/module_data.h"

#include "game/guest/image_data.h"
#include "game/guest/objects/measure_readers.h"
#include "game/guest/objects/module_reporter.h"
#include "game/guest/objects/module_rules.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::objects {

void LayObjectModuleData(const rex::Memory& memory) {
  for (const image::ModuleTextCopy& copy : image::kModuleTextCopies) {
    memory.Fill(image::Read(*copy.copy), 0, copy.copy->size);
    memory.WriteCString(image::Read(*copy.copy), copy.text->text.substr(0, copy.copy->size - 1));
  }
  const uint32_t names = image::Read(image::kModuleRuleNames);
  const uint32_t copies = image::Read(image::kModuleRuleNameCopies);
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
  memory.Fill(image::Read(image::kModuleReportSinks), 0, sizeof(ModuleReportSinks));
}

}  // namespace zt::guest::objects
