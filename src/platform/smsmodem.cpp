#include "platform/smsmodem.h"

namespace lk {

SmsModem::~SmsModem() = default;

}  // namespace lk
