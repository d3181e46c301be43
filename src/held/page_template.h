// The queue page: one fixed HTML document with eight slots, {{1}} to {{8}}, filled in order
// by renderHeldHTML.
#pragma once

namespace held {

// The slots, in document order: {{1}} is the bold end of the intro. {{2}} is appended straight
// onto the pill's class attribute, so it must be empty or start with a space; " warn" gives the
// grey pending style. {{3}} is the pill text and {{4}} the muted text beside it. {{5}} holds the
// table rows under the four columns, where an "empty" cell is centred. {{6}} is the note's text,
// {{7}} the awaited state, and {{8}} the closing meta line. The refresh meta tag reloads the page
// every 15 seconds.
inline constexpr const char* kQueuePageTemplate = R"HTML(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="refresh" content="15">
<title>Print job queue · Quira Timestamping</title>
<style>
:root{--plum:#531B59;--gold:#C4A85A;--ink:#1D1534;--muted:#5E5470;--bg:#FBFAFD;--card:#fff;--line:#E3DEF0;--surface:#F4F1F8;--pend-bg:#EEF0F3;--pend:#475467;--ok:#0E6B3A;--ok-bg:#E3F5EA}
*{box-sizing:border-box}
body{margin:0;background:var(--bg);color:var(--ink);font:15px/1.5 "Segoe UI",system-ui,-apple-system,sans-serif}
main{max-width:820px;margin:0 auto;padding:28px 20px}
h1{font-size:24px;margin:0 0 6px}
a{color:var(--plum)}
.intro{color:var(--ink);margin:0 0 16px}
.intro b,.note b{color:var(--plum)}
.status{display:flex;align-items:center;gap:10px;margin:0 0 16px}
.pill{display:inline-block;padding:4px 12px;border-radius:999px;background:var(--ok-bg);color:var(--ok);font-weight:600;font-size:13px}
.pill.warn{background:var(--pend-bg);color:var(--pend)}
.muted{color:var(--muted)}
.card{background:var(--card);border:1px solid var(--line);border-radius:12px;overflow:hidden}
table{width:100%;border-collapse:collapse}
th{text-align:left;font-size:12px;font-variant:small-caps;letter-spacing:.04em;color:var(--muted);font-weight:600;padding:10px 14px;border-bottom:1px solid var(--line)}
td{padding:10px 14px;border-bottom:1px solid var(--line);vertical-align:top}
tr:last-child td{border-bottom:0}
.mono{font-family:Consolas,"SFMono-Regular",Menlo,monospace;font-size:13px}
.badge{display:inline-block;padding:2px 10px;border-radius:999px;background:var(--pend-bg);color:var(--pend);font-size:12px;white-space:nowrap}
.empty{text-align:center;color:var(--muted);padding:22px 14px}
.note{margin:16px 0;padding:12px 14px;background:var(--surface);border-left:4px solid var(--gold);border-radius:0 12px 12px 0}
.meta{font-size:12px;color:var(--muted)}
td.mono,td.muted{white-space:nowrap}
</style>
</head>
<body>
<main>
<h1>Print job queue</h1>
<p class="intro">PT-04 / PT-W4 · PT-W3 tray substitute · Held jobs wait for a valid rArezu- key. <b>{{1}}</b></p>
<p class="status"><span class="pill{{2}}">{{3}}</span> <span class="muted">{{4}}</span></p>
<div class="card">
<table>
<thead><tr><th>Hold id</th><th>Document</th><th>State</th><th>Created</th></tr></thead>
<tbody>
{{5}}
</tbody>
</table>
</div>
<div class="note"><b>Not proof:</b> {{6}} Wait for <b>{{7}}</b>.</div>
<p class="meta">{{8}}</p>
</main>
</body>
</html>
)HTML";

}  // namespace held
