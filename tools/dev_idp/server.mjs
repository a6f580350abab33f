// A local stand-in for Google's OAuth 2.0 endpoints, built on the certified OpenID provider
// `oidc-provider`: the authorisation endpoint "/o/oauth2/v2/auth" and the token endpoint "/token"
// on the loopback interface, PKCE required, one public desktop client, and a login form that takes
// any e-mail address. ID tokens are RS256-signed with a key made at start; its public half is served
// at "/jwks" and the issuer is "http://127.0.0.1:<port>".
//
// Usage: node server.mjs [--port N] [--exit-with-stdin]   (port 0, the default: any free port;
// --exit-with-stdin: stop when standard input closes)
// Environment: DEV_IDP_PORT, DEV_IDP_CLIENT_ID (default "norvind-desktop-dev").
// Prints one line "NORVIND_DEV_IDP_READY <issuer>" once it listens.
import { createServer } from 'node:http';
import { createHash, generateKeyPairSync, randomUUID } from 'node:crypto';
import Provider, { interactionPolicy } from 'oidc-provider';

const argPort = process.argv.indexOf('--port');
const port = Number(argPort > 0 ? process.argv[argPort + 1] : process.env.DEV_IDP_PORT ?? 0);
const clientId = process.env.DEV_IDP_CLIENT_ID || 'norvind-desktop-dev';

const { privateKey } = generateKeyPairSync('rsa', { modulusLength: 2048 });
const signingKey = { ...privateKey.export({ format: 'jwk' }), kid: randomUUID(), alg: 'RS256', use: 'sig' };

// Google asks with prompt=select_account; the base policy knows only login and consent.
const policy = interactionPolicy.base();
policy.add(new interactionPolicy.Prompt({ name: 'select_account', requestable: true }), 0);

const escape = (s) => String(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
const accountIdOf = (email) => createHash('sha256').update(email.toLowerCase()).digest('hex').slice(0, 21);
const accounts = new Map(); // accountId -> e-mail address

async function readForm(req) {
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  return new URLSearchParams(Buffer.concat(chunks).toString('utf8'));
}

function loginPage(uid, message = '') {
  return `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Sign in (development)</title></head>
<body style="font-family: sans-serif; max-width: 420px; margin: 48px auto;">
<h1>Sign in (development)</h1>
<p>Any e-mail address signs in.</p>${message ? `<p style="color: #c00">${escape(message)}</p>` : ''}
<form method="post" action="/interaction/${escape(uid)}/login">
<input type="email" name="email" placeholder="E-mail address" required autofocus>
<button type="submit">Continue</button>
</form></body></html>`;
}

const server = createServer();
server.listen(port, '127.0.0.1', () => {
  const issuer = `http://127.0.0.1:${server.address().port}`;
  const provider = new Provider(issuer, {
    clients: [{
      client_id: clientId,
      application_type: 'native',
      token_endpoint_auth_method: 'none',
      // No path and no port: a native client then accepts any loopback port (RFC 8252).
      redirect_uris: ['http://127.0.0.1'],
      grant_types: ['authorization_code'],
      response_types: ['code'],
    }],
    jwks: { keys: [signingKey] },
    routes: { authorization: '/o/oauth2/v2/auth', token: '/token', jwks: '/jwks' },
    pkce: { required: () => true },
    features: { devInteractions: { enabled: false } },
    interactions: { policy, url: (_ctx, interaction) => `/interaction/${interaction.uid}` },
    claims: { openid: ['sub'], email: ['email', 'email_verified'], profile: ['name'] },
    // Like Google's, the ID token carries the claims of the granted scopes.
    conformIdTokenClaims: false,
    cookies: { keys: ['norvind-dev-idp-only'] },
    async findAccount(_ctx, id) {
      const email = accounts.get(id);
      if (!email) return undefined;
      return {
        accountId: id,
        async claims() {
          return { sub: id, email, email_verified: true, name: email.split('@')[0] };
        },
      };
    },
  });

  const oidc = provider.callback();
  server.on('request', async (req, res) => {
    const m = req.url.match(/^\/interaction\/([^/?]+)(\/login)?/);
    if (!m) return oidc(req, res);
    try {
      const details = await provider.interactionDetails(req, res);
      if (!m[2] || req.method !== 'POST') {
        res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
        return res.end(loginPage(details.uid));
      }
      const email = ((await readForm(req)).get('email') || '').trim();
      if (!/^[^@\s]+@[^@\s]+$/.test(email)) {
        res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
        return res.end(loginPage(details.uid, 'Enter an e-mail address.'));
      }
      const accountId = accountIdOf(email);
      accounts.set(accountId, email);
      const grant = new provider.Grant({ accountId, clientId: details.params.client_id });
      grant.addOIDCScope('openid email profile');
      const grantId = await grant.save();
      await provider.interactionFinished(req, res, {
        select_account: {},
        login: { accountId },
        consent: { grantId },
      }, { mergeWithLastSubmission: false });
    } catch (err) {
      res.writeHead(400, { 'content-type': 'text/plain; charset=utf-8' });
      res.end(`Interaction failed: ${err.message}`);
    }
  });

  console.log(`NORVIND_DEV_IDP_READY ${issuer}`);
});

// A parent that goes away without stopping it (a test that crashed) ends it too.
if (process.argv.includes('--exit-with-stdin')) {
  process.stdin.on('end', () => process.exit(0));
  process.stdin.resume();
}
for (const sig of ['SIGINT', 'SIGTERM']) process.on(sig, () => server.close(() => process.exit(0)));
