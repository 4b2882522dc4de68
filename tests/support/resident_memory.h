#pragma once

// How much of this process's memory is resident right now, in KB.
long residentKb();
