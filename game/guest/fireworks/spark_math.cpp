/*
 * Fills the coefficient set for the sparks' axis rotation and angle wrap from the image constants.
 */
#include "game/guest/fireworks/spark_math.h"

#include "game/guest/image_data.h"

namespace zt::guest::fireworks {

RotationConstants RotationConstants::Load(const rex::Memory& m) {
  RotationConstants k;
  // RotationAxisRows takes x itself as the sine's first term, so no coefficient is read for it;
  // the zero only keeps the element defined.
  k.sinCoefficients[0] = 0.0f;
  k.sinCoefficients[1] = image::Read(m, image::kSinCoefficient1);
  k.sinCoefficients[2] = image::Read(m, image::kSinCoefficient2);
  k.sinCoefficients[3] = image::Read(m, image::kSinCoefficient3);
  k.cosCoefficients[0] = image::Read(m, image::kCosCoefficient0);
  k.cosCoefficients[1] = image::Read(m, image::kCosCoefficient1);
  k.cosCoefficients[2] = image::Read(m, image::kCosCoefficient2);
  k.cosCoefficients[3] = image::Read(m, image::kCosCoefficient3);
  k.wrapPeriod = image::Read(m, image::kAngleWrapPeriod);
  k.wrapInverse = image::Read(m, image::kAngleWrapInverse);
  return k;
}

}  // namespace zt::guest::fireworks
