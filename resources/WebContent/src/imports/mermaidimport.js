// Flowchart text of the Markdown diagram language ("flowchart LR", "graph
// TD", as READMEs and wikis hold it) made into a laid-out page of labelled
// shapes joined by bound connectors; dagre lays it out.
//
// The grammar is read here rather than by the language's own parser: on npm
// that parser comes only inside the whole renderer (its standalone parser
// package covers other kinds of diagram, not flowcharts), which would bring
// a drawing engine and HTML sanitizer into the page to read a few lines of
// text. What is read is the flowchart subset people write: nodes with their
// shapes and labels, links with their labels and heads, chains and "&",
// subgraphs (their members come in, their frames do not), "style" colours;
// "click", "classDef" and the like are passed over, and nothing in the text
// is run or fetched.
import { Graph, layout } from '@dagrejs/dagre';
import { ImportError, Tally, connector, finishProject, label, shape } from './importkit.js';
import { MERMAID_HEADER as HEADER } from './imports.js';
import { t } from '../i18n.js';

export class MermaidError extends ImportError {}

export const MERMAID_LIMITS = { characters: 1_000_000, nodes: 1000, edges: 3000, label: 1000, subgraphDepth: 12 };

// Node openers and closers, longest first.
const SHAPES = [
  ['(((', ')))', 'circle', true], ['((', '))', 'circle', false], ['([', '])', 'stadium', false], ['[[', ']]', 'subroutine', true],
  ['[(', ')]', 'cylinder', true], ['{{', '}}', 'hexagon', true], ['[/', '/]', 'lean', true], ['[/', '\\]', 'trapezoid', true],
  ['[\\', '\\]', 'lean', true], ['[\\', '/]', 'trapezoid', true], ['(', ')', 'round', false], ['[', ']', 'rect', false],
  ['{', '}', 'rhombus', false], ['>', ']', 'flag', true],
];
const ID = /^[\p{L}\p{N}_]+(?:[-.][\p{L}\p{N}_]+)*/u;
// A link with its text between its halves ("-- yes -->", "-. maybe .->", "== go ==>").
const TEXT_LINK = /^([<ox]?)(--|==|-\.)[ \t]+(.+?)[ \t]+(-{2,}|\.-+|={2,})(>|[ox](?=[\s;&]|$))?/u;
const LINK = /^([<ox]?)(-{2,}|={2,}|-\.+-|~{3,})(>|[ox](?=[\s;&]|$))?(?:[ \t]*\|([^|]*)\|)?/u;

// Mermaid's own entity codes ("#quot;", "#9829;") and a few HTML ones, and
// line breaks written as <br>; other markup is dropped as text.
function cleanLabel(s) {
  return String(s)
    .replace(/^"|"$/g, '').replace(/^`|`$/g, '')
    .replace(/<br\s*\/?>/gi, '\n').replace(/<[^>]{0,200}>/g, '')
    .replace(/#(\d{1,6});/g, (_, n) => (Number(n) <= 0x10ffff ? String.fromCodePoint(Number(n)) : ''))
    .replace(/#quot;/g, '"').replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&')
    .slice(0, MERMAID_LIMITS.label)
    .trim();
}

// Splits a line at ";" outside quotes and node brackets.
function statements(line) {
  const out = [];
  let depth = 0;
  let quoted = false;
  let start = 0;
  for (let i = 0; i < line.length; i++) {
    const ch = line[i];
    if (ch === '"') quoted = !quoted;
    else if (!quoted && '[({'.includes(ch)) depth++;
    else if (!quoted && '])}'.includes(ch)) depth = Math.max(0, depth - 1);
    else if (!quoted && depth === 0 && ch === ';') {
      out.push(line.slice(start, i));
      start = i + 1;
    }
  }
  out.push(line.slice(start));
  return out.map((s) => s.trim()).filter(Boolean);
}

// Reads the text into { direction, nodes: Map(id → {label, kind, fill, stroke, color}), edges, simplified }.
export function parseFlowchart(source) {
  if (source.length > MERMAID_LIMITS.characters) throw new MermaidError(t('it is longer than {limit} characters', { limit: MERMAID_LIMITS.characters }));
  const m = source.match(HEADER);
  if (!m) throw new MermaidError(t('it does not start with “flowchart” or “graph”'));
  const direction = (m[2] || 'TB').toUpperCase().replace('TD', 'TB');
  const nodes = new Map();
  const edges = [];
  let simplified = 0;
  let subgraphs = 0;
  const styles = [];

  const node = (id) => {
    let n = nodes.get(id);
    if (!n) {
      if (nodes.size >= MERMAID_LIMITS.nodes) throw new MermaidError(t('it has more than {limit} nodes', { limit: MERMAID_LIMITS.nodes }));
      n = { id, label: id, kind: 'rect' };
      nodes.set(id, n);
    }
    return n;
  };

  // A node at the start of s: its id and, when given, its shape and label.
  function readNode(s) {
    const idm = s.match(ID);
    if (!idm) return null;
    const id = idm[0];
    let rest = s.slice(id.length);
    const n = node(id);
    for (const [open, close, kind, approximate] of SHAPES) {
      if (!rest.startsWith(open)) continue;
      let body = rest.slice(open.length);
      let end;
      if (body.trimStart().startsWith('"')) {
        const q0 = body.indexOf('"');
        const q1 = body.indexOf('"', q0 + 1);
        if (q1 < 0) continue;
        end = body.indexOf(close, q1 + 1);
        if (end < 0) continue;
        n.label = cleanLabel(body.slice(q0 + 1, q1));
      } else {
        end = body.indexOf(close);
        if (end < 0) continue;
        n.label = cleanLabel(body.slice(0, end));
      }
      if (n.kind !== kind && approximate && !n.approximate) {
        simplified++;
        n.approximate = true;
      }
      n.kind = kind;
      rest = body.slice(end + close.length);
      break;
    }
    // Classes attached as "A:::name" are passed over.
    rest = rest.replace(/^:::[\w-]+/, '');
    return { ids: [id], rest };
  }

  // "A & B" at the start of s.
  function readGroup(s) {
    const first = readNode(s);
    if (!first) return null;
    let { rest } = first;
    const ids = [...first.ids];
    for (;;) {
      const amp = rest.match(/^\s*&\s*/);
      if (!amp) break;
      const next = readNode(rest.slice(amp[0].length));
      if (!next) break;
      ids.push(...next.ids);
      rest = next.rest;
    }
    return { ids, rest };
  }

  function readLink(s) {
    const textLink = s.match(TEXT_LINK);
    const l = textLink ? null : s.match(LINK);
    const found = textLink || l;
    if (!found) return null;
    const body = textLink ? textLink[2] + textLink[4] : l[2];
    const end = textLink ? textLink[5] : l[3];
    const start = textLink ? textLink[1] : l[1];
    const label = textLink ? textLink[3] : l[4];
    return {
      rest: s.slice(found[0].length),
      invisible: body.startsWith('~'),
      dashStyle: body.includes('.') ? 'dotted' : undefined,
      thick: body.includes('='),
      heads: [start === '<' ? 'triangle' : start === 'o' ? 'dot' : start === 'x' ? 'x' : 'none', end === '>' ? 'triangle' : end === 'o' ? 'dot' : end === 'x' ? 'x' : 'none'],
      label: label ? cleanLabel(label) : '',
    };
  }

  const body = source.slice(m[0].length).replace(/\r\n?/g, '\n');
  let depth = 0;
  for (const rawLine of body.split('\n')) {
    const line = rawLine.replace(/%%.*$/, '').trim();
    if (!line) continue;
    for (const st of statements(line)) {
      const word = st.match(/^(\w+)\b/);
      const keyword = word ? word[1] : '';
      if (keyword === 'subgraph') {
        depth++;
        subgraphs++;
        if (depth > MERMAID_LIMITS.subgraphDepth) throw new MermaidError(t('its subgraphs are nested more than {limit} deep', { limit: MERMAID_LIMITS.subgraphDepth }));
        continue;
      }
      if (keyword === 'end' && st === 'end') {
        depth = Math.max(0, depth - 1);
        continue;
      }
      if (['direction', 'classDef', 'class', 'linkStyle', 'click', 'accTitle', 'accDescr', 'title'].includes(keyword) && !/^\w+\s*(-|=|\.|~|&|\[|\(|\{|>)/.test(st)) continue;
      if (keyword === 'style') {
        const sm = st.match(/^style\s+([\p{L}\p{N}_-]+)\s+(.*)$/u);
        if (sm) styles.push([sm[1], sm[2]]);
        continue;
      }
      let g = readGroup(st);
      if (!g) continue;
      let rest = g.rest.trimStart();
      while (rest) {
        const link = readLink(rest);
        if (!link) break;
        const next = readGroup(link.rest.trimStart());
        if (!next) break;
        for (const a of g.ids) {
          for (const b of next.ids) {
            if (link.invisible) continue;
            if (edges.length >= MERMAID_LIMITS.edges) throw new MermaidError(t('it has more than {limit} links', { limit: MERMAID_LIMITS.edges }));
            if (link.heads.includes('x')) simplified++;
            edges.push({ from: a, to: b, ...link, heads: link.heads.map((h) => (h === 'x' ? 'arrow' : h)) });
          }
        }
        g = next;
        rest = next.rest.trimStart();
      }
    }
  }
  for (const [id, declarations] of styles) {
    const n = nodes.get(id);
    if (!n) continue;
    for (const part of declarations.split(',')) {
      const [k, v] = part.split(':').map((x) => x && x.trim());
      if (!v || !/^#[0-9a-fA-F]{3,8}$|^[a-zA-Z]{1,30}$/.test(v)) continue;
      if (k === 'fill') n.fill = v;
      else if (k === 'stroke') n.stroke = v;
      else if (k === 'color') n.color = v;
    }
  }
  // A subgraph's frame has no counterpart: its members come in alone.
  simplified += subgraphs;
  return { direction, nodes, edges, simplified };
}

const FONT = 18;
const LINE = FONT * 1.25;
const WRAP = 240;

// The lines a label wraps to at WRAP pixels and its widest line, measured
// with the page's own text metrics.
function measure(ctx, label) {
  const lines = [];
  for (const para of label.split('\n')) {
    let line = '';
    for (const word of para.split(/\s+/)) {
      const next = line ? `${line} ${word}` : word;
      if (line && ctx.measureText(next).width > WRAP) {
        lines.push(line);
        line = word;
      } else line = next;
    }
    lines.push(line);
  }
  const width = Math.max(...lines.map((l) => ctx.measureText(l).width), 10);
  return { width: Math.min(width, WRAP + FONT * 2), height: lines.length * LINE };
}

// Room for the label inside each kind of shape, with the editor's padding
// to spare, so that no label grows its shape into a neighbour.
function nodeSize(kind, room) {
  const w = room.width + 40;
  const h = room.height + 32;
  switch (kind) {
    case 'circle': {
      const d = Math.max(w, h) * 1.45;
      return { w: d, h: d };
    }
    case 'rhombus':
      return { w: Math.max(w * 2, 120), h: Math.max(h * 2, 80) };
    default:
      return { w: Math.max(w, 120), h: Math.max(h, 56) };
  }
}

const FORMS = { circle: 'ellipse', rhombus: 'diamond' };

export async function importMermaid(source, name) {
  const chart = parseFlowchart(source);
  if (!chart.nodes.size) throw new MermaidError(t('it has no nodes'));
  const ctx = document.createElement('canvas').getContext('2d');
  ctx.font = `${FONT}px sans-serif`;
  const g = new Graph({ multigraph: true });
  g.setGraph({ rankdir: chart.direction, nodesep: 60, ranksep: 80, edgesep: 30, marginx: 0, marginy: 0 });
  const sizes = new Map();
  for (const n of chart.nodes.values()) {
    const size = nodeSize(n.kind, measure(ctx, n.label || ' '));
    sizes.set(n.id, size);
    g.setNode(n.id, { width: size.w, height: size.h });
  }
  chart.edges.forEach((e, i) => {
    const room = e.label ? measure(ctx, e.label) : { width: 0, height: 0 };
    g.setEdge(e.from, e.to, { width: e.label ? room.width + 16 : 0, height: e.label ? room.height + 8 : 0, labelpos: 'c' }, `e${i}`);
  });
  layout(g);

  const tally = new Tally();
  tally.simplified = chart.simplified;
  const ids = new Map();
  let next = 1;
  const objects = [];
  for (const n of chart.nodes.values()) {
    const p = g.node(n.id);
    const { w, h } = sizes.get(n.id);
    const id = `m${next++}`;
    ids.set(n.id, id);
    const radius = n.kind === 'round' ? 14 : n.kind === 'stadium' ? h / 2 : 0;
    const owner = shape(FORMS[n.kind] || 'rect', {
      x: p.x - w / 2, y: p.y - h / 2, w, h, id, radius, fill: n.fill || '#eef2ff', stroke: n.stroke || '#4f46e5', strokeWidth: 2,
    });
    objects.push(owner);
    if (n.label) objects.push(label(owner, { value: n.label, fontSize: FONT, fill: n.color || '#1e293b' }));
  }
  for (const e of chart.edges) {
    const a = g.node(e.from);
    const b = g.node(e.to);
    const id = `m${next++}`;
    const arrow = e.heads[0] !== 'none' || e.heads[1] !== 'none';
    const line = connector({
      a: { x: a.x, y: a.y }, b: { x: b.x, y: b.y }, id, arrow, heads: e.heads, stroke: '#334155',
      strokeWidth: e.thick ? 4 : 2, dashStyle: e.dashStyle,
      start: { id: ids.get(e.from) }, end: { id: ids.get(e.to) },
    });
    objects.push(line);
    if (e.label) objects.push(label(line, { value: e.label, fontSize: FONT - 2, backgroundColor: '#ffffff' }));
  }
  return finishProject(name, [{ name: 'Flowchart', objects }], tally);
}
