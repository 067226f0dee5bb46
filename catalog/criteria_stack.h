// Inside the CRITERIA module: dropping the rule stack whose memory has gone
// with the program that held it.
#pragma once

void forget_rule_stack();
