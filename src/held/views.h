// The views of the held jobs, one file each: the snapshot they start from (snapshot.h),
// JSON (queue_json.h), the queue page (queue_page.h), the helper probe (probe.h), the
// running helper's pages (helper_pages.h) and opening the page (open_queue.h).
#pragma once

#include "held/helper_addr.h"
#include "held/helper_pages.h"
#include "held/open_queue.h"
#include "held/probe.h"
#include "held/queue_json.h"
#include "held/queue_page.h"
#include "held/snapshot.h"
#include "held/store.h"
