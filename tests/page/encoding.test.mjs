import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { b64urlDecode, b64urlEncode, randomBytes, sha256Bytes, sha256Text } from '../../web/js/lib/core/encoding.js';

describe('base64url', () => {
  const cases = [
    { bytes: [], text: '' },
    { bytes: [0xfb], text: '-w' },
    { bytes: [0xfb, 0xff], text: '-_8' },
    { bytes: [0xfb, 0xff, 0xbf], text: '-_-_' },
    { bytes: [0x66, 0x6f, 0x6f, 0x62, 0x61], text: 'Zm9vYmE' },
  ];
  for (const { bytes, text } of cases) {
    it(`encodes ${JSON.stringify(bytes)} as "${text}" and back`, () => {
      assert.equal(b64urlEncode(Uint8Array.from(bytes)), text);
      assert.deepEqual([...b64urlDecode(text)], bytes);
    });
  }

  it('accepts padded text and round-trips large buffers', () => {
    assert.deepEqual([...b64urlDecode('Zm9vYmE=')], [0x66, 0x6f, 0x6f, 0x62, 0x61]);
    const big = randomBytes(200000);
    assert.deepEqual(b64urlDecode(b64urlEncode(big)), big);
  });

  it('throws on text that is not base64', () => {
    for (const bad of ['a', 'ab!c', '%%%%']) assert.throws(() => b64urlDecode(bad), undefined, bad);
  });
});

describe('sha256', () => {
  it('hashes text as UTF-8 and bytes unchanged', async () => {
    const abc = 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad';
    assert.equal(Buffer.from(await sha256Bytes('abc')).toString('hex'), abc);
    assert.equal(Buffer.from(await sha256Bytes(new Uint8Array([0x61, 0x62, 0x63]))).toString('hex'), abc);
    assert.equal(await sha256Text('abc'), 'ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0');
    // Non-text values are turned into text first.
    assert.deepEqual(await sha256Bytes(42), await sha256Bytes('42'));
    assert.equal(Buffer.from(await sha256Bytes('é')).toString('hex'), Buffer.from(await sha256Bytes(new Uint8Array([0xc3, 0xa9]))).toString('hex'));
  });

  it('hashes every buffer source as its bytes, views by their window only', async () => {
    const abc = 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad';
    const framed = new Uint8Array([0x7a, 0x61, 0x62, 0x63, 0x7a]);
    const cases = [
      ['ArrayBuffer', new Uint8Array([0x61, 0x62, 0x63]).buffer],
      ['Int8Array', new Int8Array([0x61, 0x62, 0x63])],
      ['Uint8ClampedArray', new Uint8ClampedArray([0x61, 0x62, 0x63])],
      ['DataView over a window', new DataView(framed.buffer, 1, 3)],
      ['Uint8Array over a window', framed.subarray(1, 4)],
      ['Node Buffer', Buffer.from('abc')],
    ];
    for (const [name, value] of cases) {
      assert.equal(Buffer.from(await sha256Bytes(value)).toString('hex'), abc, name);
    }
    const wide = new Uint16Array([0x6261]);
    assert.deepEqual(await sha256Bytes(wide), await sha256Bytes(new Uint8Array(wide.buffer)));
  });
});
