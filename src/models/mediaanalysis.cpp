#include "models/mediaanalysis.h"

// STUB
QString MediaAnalysis::codecName() const {
    return codec;
}
QString MediaAnalysis::sourceDescription() const {
    return codec;
}
