// A Streamable HTTP MCP server built on the official TypeScript SDK, serving
// the two tools tv calls, for tv's interoperability test.
//
//   node server.mjs --mode stateful|json|stateless [--api-key KEY]
//
// Listens on 127.0.0.1 on a free port and prints its MCP URL as the first
// line on standard output. Requests without the key in X-Api-Key get 401.
//   stateful:  sessions with ids, answers as event streams, unknown id -> 404
//   json:      sessions with ids, answers as plain JSON
//   stateless: no sessions, a new server per request, event-stream answers
import { randomUUID } from 'node:crypto';
import http from 'node:http';

import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
import { isInitializeRequest } from '@modelcontextprotocol/sdk/types.js';
import { z } from 'zod';

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const mode = arg('--mode', 'stateful');
const apiKey = arg('--api-key', 'demo-key');
if (!['stateful', 'json', 'stateless'].includes(mode)) {
  console.error(`unknown mode ${mode}`);
  process.exit(2);
}

const categories = ['RELEASE', 'BRANDING', 'TOKENOMICS', 'EXCHANGE', 'CONFERENCE', 'COMMUNITY', 'OTHER',
  'AIRDROP', 'AMA', 'PARTNERSHIP', 'ROADMAP_UPDATE', 'FORK_SWAP', 'WHITEPAPER_UPDATE', 'DEV_UPDATE'];
const coins = ['BTC', 'ETH', 'SOL', 'ADA', 'XRP', 'DOGE', 'DOT', 'LINK'];

const events = categories.flatMap((category, i) => coins.slice(0, 3).map((coin, j) => ({
  id: i * 10 + j,
  title: `${coin} ${category.toLowerCase().replace('_', ' ')} ${i + j}`,
  dateEvent: `2026-0${1 + (i % 9)}-1${j}T00:00:00Z`,
  coinMarketCalCategories: category,
  assetSymbols: coin,
  hot: (i + j) % 3 === 0,
  trending: (i + j) % 4 === 0,
  significant: (i + j) % 5 === 0,
  description: `Details for ${coin}.\ndata: not an event field\n\nSecond paragraph.`,
})));

// The tool's schema has every filter as a string, lists as CSV.
const calendarArgs = {
  quickSearch: z.string().optional(),
  releaseFrom: z.string().optional(),
  releaseTo: z.string().optional(),
  eventFrom: z.string().optional(),
  eventTo: z.string().optional(),
  titleKeyword: z.string().optional(),
  descriptionKeyword: z.string().optional(),
  assetSymbols: z.string().optional(),
  category: z.string().optional(),
  voteIsHot: z.boolean().optional(),
  voteIsTrending: z.boolean().optional(),
  voteIsSignificant: z.boolean().optional(),
  page: z.number().int().optional(),
  size: z.number().int().optional(),
  sortField: z.enum(['dateEvent', 'createdDate']).optional(),
  sortDirection: z.enum(['ASC', 'DESC']).optional(),
};

function calendar(args) {
  let list = events;
  if (args.category) {
    const wanted = args.category.split(',');
    list = list.filter((e) => wanted.includes(e.coinMarketCalCategories));
  }
  if (args.assetSymbols) {
    const wanted = args.assetSymbols.toUpperCase().split(',');
    list = list.filter((e) => wanted.includes(e.assetSymbols));
  }
  if (args.voteIsHot) list = list.filter((e) => e.hot);
  const size = args.size || 20;
  const page = args.page || 0;
  return { content: list.slice(page * size, (page + 1) * size), totalElements: list.length };
}

// Holdings come first among the lists tv looks for; the other members are
// account metadata.
const portfolio = {
  holdings: [
    { exchangeName: 'Binance', symbol: 'BTC', balance: 0.5, apiKey: 'binance-key-0123456789', note: 'cold' },
    { exchangeName: 'Kraken', symbol: 'ETH', balance: 3.25, apiSecret: 'kraken-secret-abcdef' },
    { walletName: 'Main', walletAddress: '0x1234567890abcdef1234', symbol: 'ETH', balance: 1.5 },
  ],
  exchanges: [{ exchangeName: 'Binance', status: 'connected' }, { exchangeName: 'Kraken', status: 'connected' }],
  totalValue: 42000.5,
};

function newServer() {
  const server = new McpServer({ name: 'tervano-sdk-interop', version: '1.0.0' });
  server.registerTool('getCryptoCalendarEvents', {
    description: 'Crypto calendar events',
    inputSchema: calendarArgs,
  }, async (args) => {
    const payload = calendar(args);
    return { content: [{ type: 'text', text: JSON.stringify(payload) }] };
  });
  // With an output schema the SDK sends the payload as structured content
  // too, which tv prefers over the text.
  server.registerTool('getUserPortfolio', {
    description: "The user's portfolio",
    inputSchema: {},
    outputSchema: {
      holdings: z.array(z.record(z.string(), z.any())),
      exchanges: z.array(z.record(z.string(), z.any())),
      totalValue: z.number(),
    },
  }, async () => ({
    content: [{ type: 'text', text: 'see structured content' }],
    structuredContent: portfolio,
  }));
  return server;
}

const sessions = new Map();

function reply(res, status, body) {
  res.writeHead(status, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify(body));
}

async function handle(req, res, body) {
  if (req.headers['x-api-key'] !== apiKey) {
    reply(res, 401, { error: 'unauthorized' });
    return;
  }
  if (mode === 'stateless') {
    const server = newServer();
    const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined });
    res.on('close', () => { transport.close(); server.close(); });
    await server.connect(transport);
    await transport.handleRequest(req, res, body);
    return;
  }
  const id = req.headers['mcp-session-id'];
  if (id) {
    const transport = sessions.get(id);
    if (!transport) {
      reply(res, 404, { jsonrpc: '2.0', error: { code: -32001, message: 'Session not found' }, id: null });
      return;
    }
    await transport.handleRequest(req, res, body);
    return;
  }
  if (req.method !== 'POST' || !isInitializeRequest(body)) {
    reply(res, 400, { jsonrpc: '2.0', error: { code: -32000, message: 'No session id' }, id: null });
    return;
  }
  const transport = new StreamableHTTPServerTransport({
    sessionIdGenerator: () => randomUUID(),
    enableJsonResponse: mode === 'json',
    onsessioninitialized: (sid) => { sessions.set(sid, transport); },
  });
  transport.onclose = () => { if (transport.sessionId) sessions.delete(transport.sessionId); };
  await newServer().connect(transport);
  await transport.handleRequest(req, res, body);
}

const httpServer = http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    let body;
    const text = Buffer.concat(chunks).toString('utf8');
    if (text) {
      try {
        body = JSON.parse(text);
      } catch {
        reply(res, 400, { jsonrpc: '2.0', error: { code: -32700, message: 'Parse error' }, id: null });
        return;
      }
    }
    handle(req, res, body).catch((err) => {
      console.error(err);
      if (!res.headersSent) reply(res, 500, { error: String(err) });
    });
  });
});

httpServer.listen(0, '127.0.0.1', () => {
  console.log(`http://127.0.0.1:${httpServer.address().port}/mcp`);
});
for (const sig of ['SIGINT', 'SIGTERM']) process.on(sig, () => { httpServer.close(); process.exit(0); });
